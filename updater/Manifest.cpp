/*
 * Turns manifest text into entries in a single pass, without judging their values. Attributes are
 * read by position, so their order in the XML matters and their names do not.
 */
#include "Manifest.h"

#include <pugixml.hpp>

#include <charconv>

namespace kembo::updater {

Manifest Manifest::parse(const std::string& text)
{
    Manifest manifest;
    pugi::xml_document document;
    // The default options expand no DOCTYPE entities, so a manifest cannot
    // make the parser read files or grow without bound.
    if (!document.load_buffer(text.data(), text.size()))
        return manifest;
    manifest.m_isXml = true;
    // A missing attribute reads as empty text, which `parseNumber` turns into nullopt.
    manifest.m_serial = parseNumber(document.document_element().attribute(SerialAttribute).value());

    for (const pugi::xpath_node& node : document.select_nodes("//UpdateFiles/UpdateFile"))
    {
        const pugi::xml_node element = node.node();
        const pugi::xml_attribute first = element.first_attribute();
        const pugi::xml_attribute second = first.next_attribute();
        const pugi::xml_attribute third = second.next_attribute();
        // pugixml answers calls on a missing attribute with another missing one, so testing the
        // third covers elements with none, one or two. For the same reason an absent fourth or
        // fifth gives an empty string below.
        if (!third)
        {
            manifest.m_endsEarly = true;
            break;
        }
        const pugi::xml_attribute fourth = third.next_attribute();
        const pugi::xml_attribute fifth = fourth.next_attribute();
        manifest.m_entries.push_back({first.value(), second.value(), third.value(), fourth.value(), fifth.value()});
    }
    return manifest;
}

std::optional<std::uint64_t> Manifest::parseNumber(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // `from_chars` stops at the first character that is no digit, so "12a" yields 12 with `stop`
    // before `end` and is refused. A number beyond 64 bits sets `error`.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace kembo::updater
