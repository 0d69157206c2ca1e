#pragma once

#include "com/DispParams.h"
#include "com/IUnknown.h"

#include <cstdint>

namespace kembo::com {

enum TYPEKIND : std::int32_t
{
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
};

/// The part of a type's attributes this layer describes.
struct TYPEATTR
{
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    std::uint16_t cFuncs;
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
};

/// Describes one type (an interface or a class): its identity, the names of
/// its members and their parameters, and their help texts. This layer keeps
/// only the members of the usual type-information interface that callers
/// here use, in their usual relative order; there are no function or
/// variable descriptors. Texts returned are owned by the caller.
struct ITypeInfo : IUnknown
{
    /// The attributes; free them with ReleaseTypeAttr.
    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;

    /// The member's name followed by its parameter names, at most `maxNames`.
    virtual HRESULT GetNames(MEMBERID member, BSTR* names, std::uint32_t maxNames,
                             std::uint32_t* count) = 0;

    /// A member name followed by parameter names to identifiers: the member's
    /// DISPID, then each parameter's position. Unknown names give
    /// DISP_E_UNKNOWNNAME and MEMBERID_NIL in their place.
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids) = 0;

    /// Name and help text of a member, or of the type for MEMBERID_NIL; any
    /// out pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString,
                                     DWORD* helpContext, BSTR* helpFile) = 0;

    virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;

protected:
    ~ITypeInfo() = default;
};

} // namespace kembo::com
