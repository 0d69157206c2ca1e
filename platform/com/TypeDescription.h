#pragma once

#include "com/DispParams.h"
#include "com/Guid.h"
#include "com/ITypeInfo.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kembo::com {

/// One parameter of a described method.
struct ParameterDescription
{
    std::string_view name;
    VARTYPE type;
    bool retval = false; ///< [out, retval]: comes back as the call's result
};

/// One method of a described interface, or the default interface of a class.
struct MemberDescription
{
    DISPID id;
    std::string_view name;
    std::string_view helpText;
    std::vector<ParameterDescription> parameters;

    /// The parameters a caller passes ([in] ones).
    std::uint32_t inputCount() const;
};

/// The type information of one interface or class, as constant data that
/// both a module and its callers compile against. Immutable; any thread.
struct TypeDescription
{
    GUID guid;
    TYPEKIND kind;
    std::string_view name;
    std::string_view helpText;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::vector<MemberDescription> members;

    const MemberDescription* find(DISPID id) const;

    /// Member name (matched without regard to ASCII case) to its DISPID, then
    /// parameter names to their positions. Unknown names: DISP_E_UNKNOWNNAME
    /// with DISPID_UNKNOWN in their place.
    HRESULT idsOfNames(LPOLESTR* names, std::uint32_t count, DISPID* ids) const;
};

} // namespace kembo::com
