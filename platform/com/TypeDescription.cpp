/*
 * Looks up members of a constant type description by identifier or by name. Both searches are
 * linear and take the first match in declaration order. Name lookup resolves the member first and
 * then searches that member's own parameters for the remaining names.
 */
#include "com/TypeDescription.h"

#include <algorithm>
#include <cctype>

namespace kembo::com {

namespace {

// The length test comes first because std::equal is given no end for `name` and would otherwise
// read past it.
bool sameName(std::u16string_view wide, std::string_view name)
{
    auto lower = [](char32_t c) { return c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c; };
    return wide.size() == name.size()
        && std::equal(wide.begin(), wide.end(), name.begin(), [&](char16_t a, char b) {
               // Without the unsigned char cast, a byte of 0x80 or more could be sign-extended
               // into a huge char32_t.
               return lower(a) == lower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::uint32_t MemberDescription::inputCount() const
{
    return static_cast<std::uint32_t>(std::count_if(parameters.begin(), parameters.end(),
                                                    [](const ParameterDescription& p) { return !p.retval; }));
}

// The result points into `members`, so it is valid only while that vector is neither changed nor
// destroyed.
const MemberDescription* TypeDescription::find(DISPID id) const
{
    const auto it = std::find_if(members.begin(), members.end(), [id](const MemberDescription& m) { return m.id == id; });
    return it == members.end() ? nullptr : &*it;
}

HRESULT TypeDescription::idsOfNames(LPOLESTR* names, std::uint32_t count, DISPID* ids) const
{
    if (count == 0)
        return S_OK;
    if (names == nullptr || ids == nullptr)
        return E_POINTER;
    // Filling every slot first means a failed lookup needs no write of its own.
    std::fill(ids, ids + count, DISPID_UNKNOWN);
    const std::u16string_view first = names[0] == nullptr ? u"" : names[0];
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const MemberDescription& m) { return sameName(first, m.name); });
    if (member == members.end())
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    HRESULT hr = S_OK;
    // An unknown parameter does not stop the loop, so later names are still resolved. For a member
    // with parameters a and b, the names {member, x, b} give {its id, DISPID_UNKNOWN, 1} and
    // DISP_E_UNKNOWNNAME.
    for (std::uint32_t i = 1; i < count; ++i)
    {
        const std::u16string_view name = names[i] == nullptr ? u"" : names[i];
        const auto& params = member->parameters;
        const auto p = std::find_if(params.begin(), params.end(),
                                    [&](const ParameterDescription& d) { return sameName(name, d.name); });
        if (p == params.end())
            hr = DISP_E_UNKNOWNNAME;
        else
            ids[i] = static_cast<DISPID>(p - params.begin());
    }
    return hr;
}

} // namespace kembo::com
