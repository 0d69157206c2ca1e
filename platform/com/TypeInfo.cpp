/*
 * Serves a constant TypeDescription through the reference-counted ITypeInfo interface. An object
 * starts with one reference, holds one on its owner, and gives that back when its own count
 * reaches zero. Lookups go to the description, and the texts and attributes handed out are fresh
 * allocations that the caller must free.
 */
#include "com/TypeInfo.h"

#include <new>

namespace kembo::com {

// The caller takes over the initial reference and must Release it; no AddRef is needed here.
ITypeInfo* TypeInfo::create(const TypeDescription& description, IUnknown* owner)
{
    return new TypeInfo(description, owner);
}

TypeInfo::TypeInfo(const TypeDescription& description, IUnknown* owner)
    : _description(description), _owner(owner)
{
    if (_owner != nullptr)
        _owner->AddRef();
}

TypeInfo::~TypeInfo()
{
    if (_owner != nullptr)
        _owner->Release();
}

HRESULT TypeInfo::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Both identifiers yield the same pointer, and the added reference belongs to the caller.
    if (iid == IID_IUnknown || iid == IID_ITypeInfo)
    {
        *object = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG TypeInfo::AddRef()
{
    return ++_references;
}

ULONG TypeInfo::Release()
{
    // The atomic decrement lets just one thread see zero. The result is kept in a local because
    // `_references` is gone after the delete.
    const ULONG left = --_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attributes)
{
    if (attributes == nullptr)
        return E_POINTER;
    *attributes = new (std::nothrow) TYPEATTR{_description.guid, 0, _description.kind,
                                              static_cast<std::uint16_t>(_description.members.size()),
                                              _description.majorVersion, _description.minorVersion};
    return *attributes == nullptr ? E_OUTOFMEMORY : S_OK;
}

void TypeInfo::ReleaseTypeAttr(TYPEATTR* attributes)
{
    delete attributes;
}

HRESULT TypeInfo::GetNames(MEMBERID member, BSTR* names, std::uint32_t maxNames, std::uint32_t* count)
{
    if (names == nullptr || count == nullptr)
        return E_POINTER;
    *count = 0;
    const MemberDescription* m = _description.find(member);
    if (m == nullptr)
        return TYPE_E_ELEMENTNOTFOUND;
    try
    {
        // The right side of an assignment is evaluated first, so if allocate throws, `*count` has
        // not moved and still equals the number of filled slots. The handler below relies on this
        // to free exactly those.
        if (maxNames > 0)
            names[(*count)++] = Bstr::allocate(m->name);
        for (const auto& p : m->parameters)
        {
            // Truncation is not an error: a member with two parameters and `maxNames` 2 gives its
            // own name, the first parameter, and S_OK.
            if (*count >= maxNames)
                break;
            names[(*count)++] = Bstr::allocate(p.name);
        }
    }
    catch (const std::bad_alloc&)
    {
        for (std::uint32_t i = 0; i < *count; ++i)
            SysFreeString(names[i]);
        *count = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids)
{
    return _description.idsOfNames(names, count, ids);
}

HRESULT TypeInfo::GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile)
{
    std::string_view memberName = _description.name;
    std::string_view help = _description.helpText;
    if (member != MEMBERID_NIL)
    {
        const MemberDescription* m = _description.find(member);
        if (m == nullptr)
            return TYPE_E_ELEMENTNOTFOUND;
        memberName = m->name;
        help = m->helpText;
    }
    try
    {
        // Both texts are built before either out pointer is written, so running out of memory
        // leaves the caller nothing to free.
        Bstr nameText = Bstr::fromUtf8(memberName);
        Bstr helpText = Bstr::fromUtf8(help);
        if (name != nullptr)
            *name = nameText.release();
        if (docString != nullptr)
            *docString = helpText.release();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // TypeDescription has no help context or help file, so these get fixed empty results.
    if (helpContext != nullptr)
        *helpContext = 0;
    if (helpFile != nullptr)
        *helpFile = nullptr;
    return S_OK;
}

} // namespace kembo::com
