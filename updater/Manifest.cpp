#include "Manifest.h"

#include <pugixml.hpp>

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

    for (const pugi::xpath_node& node : document.select_nodes("//UpdateFiles/UpdateFile"))
    {
        const pugi::xml_node element = node.node();
        const pugi::xml_attribute first = element.first_attribute();
        const pugi::xml_attribute second = first.next_attribute();
        const pugi::xml_attribute third = second.next_attribute();
        if (!third)
        {
            manifest.m_endsEarly = true;
            break;
        }
        manifest.m_entries.push_back({first.value(), second.value(), third.value()});
    }
    return manifest;
}

} // namespace kembo::updater
