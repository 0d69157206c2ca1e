#pragma once

#include "com/ITypeInfo.h"
#include "com/TypeDescription.h"

#include <atomic>

namespace kembo::com {

/// ITypeInfo over a constant TypeDescription. It holds a reference to its
/// owner (the object that handed it out), so the owner and the module that
/// contains the description outlive it. Reference counting is thread-safe;
/// the rest only reads constant data.
class TypeInfo final : public ITypeInfo
{
public:
    /// A new object with one reference; `owner` may be null.
    static ITypeInfo* create(const TypeDescription& description, IUnknown* owner);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTypeAttr(TYPEATTR** attributes) override;
    HRESULT GetNames(MEMBERID member, BSTR* names, std::uint32_t maxNames, std::uint32_t* count) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids) override;
    HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                             BSTR* helpFile) override;
    void ReleaseTypeAttr(TYPEATTR* attributes) override;

private:
    TypeInfo(const TypeDescription& description, IUnknown* owner);
    ~TypeInfo();

    const TypeDescription& _description;
    IUnknown* _owner;
    std::atomic<ULONG> _references{1};
};

} // namespace kembo::com
