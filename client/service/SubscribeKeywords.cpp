#include "service/SubscribeKeywords.h"

#include "service/CommandValue.h"
#include "service/ListFile.h"
#include "service/TypedText.h"

#include <pugixml.hpp>

#include <utility>

namespace kembo::client {

SubscribeKeywords::SubscribeKeywords(std::string programFolder) : m_programFolder(std::move(programFolder)) {}

int SubscribeKeywords::readKeywords(std::string& joined) const
{
    pugi::xml_document document;
    if (!ListFile::load(path(), document))
        return 0;
    const auto keywords = document.select_nodes("//Keyword");
    for (const auto& keyword : keywords)
        joined += ListFile::innerText(keyword.node()) + " ";
    return static_cast<int>(keywords.size());
}

void SubscribeKeywords::addKeyword(const std::string& keyword) const
{
    if (keyword.empty())
        return;
    pugi::xml_document document;
    if (!ListFile::loadOrCreate(path(), Comment, "Keywords", document))
        return;
    auto root = document.document_element();
    auto record = root.append_child("Keyword");
    record.append_child(pugi::node_pcdata).set_value(keyword.c_str());
    record.append_attribute("No") = "-1";
    root.append_child(pugi::node_pcdata).set_value("\n");
    ListFile::save(document, path());
}

SubscribeKeywords::AddOutcome SubscribeKeywords::addCommand(const std::string& editText) const
{
    const std::string keyword = TypedText::trim(editText);
    if (keyword.empty())
        return AddOutcome::Ignored;
    if (TypedText::containsSpace(keyword))
        return AddOutcome::Blank;
    std::string joined;
    if (readKeywords(joined) >= MaxKeywords)
        return AddOutcome::TooMany;
    addKeyword(keyword);
    return AddOutcome::Added;
}

const char* SubscribeKeywords::messageOf(AddOutcome outcome)
{
    switch (outcome) {
    case AddOutcome::Blank:
        return BlankText;
    case AddOutcome::TooMany:
        return TooManyText;
    case AddOutcome::Ignored:
    case AddOutcome::Added:
        break;
    }
    return "";
}

bool SubscribeKeywords::pageCommand(const std::string& action, const std::string& keyword) const
{
    if (action != "删除")
        return false;
    pugi::xml_document document;
    if (!ListFile::load(path(), document))
        return true;
    // The page sends the keyword as a command carries it; the file keeps it
    // as typed, so the two meet in the command's form.
    for (const auto& selected : document.select_nodes("Keywords/Keyword"))
    {
        auto record = selected.node();
        if (CommandValue::of(ListFile::innerText(record)) == keyword)
            record.parent().remove_child(record);
    }
    ListFile::save(document, path());
    return true;
}

} // namespace kembo::client
