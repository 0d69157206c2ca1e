#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kembo::client {

/// Loading and saving of list documents with pugixml, the one place that
/// decides what a loadable list is and how a list is written.
///
/// Loading keeps the declaration, comments and processing instructions and
/// drops text that is only white space. A text that is not well-formed, is
/// cut short, or carries a document type declaration (the road to entity
/// expansion attacks) is not loadable. Saving writes UTF-8 with a declaration
/// that says so, whatever encoding the text declared before, and replaces the
/// file atomically.
///
/// Stateless; any thread may call. Nothing throws.
class ListFile
{
public:
    static bool load(const std::string& path, pugi::xml_document& document);
    static bool parse(std::string_view text, pugi::xml_document& document);
    static bool save(pugi::xml_document& document, const std::string& path);

    /// The serialised text exactly as `save` writes it.
    static std::string serialize(pugi::xml_document& document);

    /// The text of a node and all its descendants, in document order.
    static std::string innerText(const pugi::xml_node& node);

private:
    static bool accept(const pugi::xml_parse_result& result, const pugi::xml_document& document);
    static void declareUtf8(pugi::xml_document& document);
};

} // namespace kembo::client
