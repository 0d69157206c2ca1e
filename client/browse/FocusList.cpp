#include "browse/FocusList.h"

#include "service/ListFile.h"
#include "service/WebFetch.h"

#include <pugixml.hpp>

namespace kembo::client {

FocusList::Result FocusList::fetch(const std::string& portalRoot, const std::string& programFolder)
{
    std::string answer;
    if (WebFetch::fetch(portalRoot + Path, answer) != 200)
        return {};
    return {ListFile::saveFetchedList(answer, programFolder + Document, Root) > 0, dateOf(answer)};
}

std::string FocusList::dateOf(const std::string& answer)
{
    pugi::xml_document document;
    if (!document.load_string(answer.c_str()))
        return {};
    // The document's real root, whatever its name's case.
    const pugi::xml_attribute first = document.document_element().first_attribute();
    return first ? first.value() : std::string();
}

} // namespace kembo::client
