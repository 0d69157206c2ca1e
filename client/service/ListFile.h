#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kembo::client {

/// Loading and saving of list documents with pugixml, the one place that
/// decides what a loadable list is and how a list is written, and the edits
/// the services make to whole files: saving a fetched answer, removing records.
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
    static constexpr const char* BrokenSuffix = ".broken";

    enum class Loaded
    {
        Ok,
        Missing,    ///< no file of that name
        Unreadable, ///< there, but not a file that can be read (a folder, no permission)
        Damaged     ///< read, but not a loadable list
    };

    static Loaded examine(const std::string& path, pugi::xml_document& document);
    static bool load(const std::string& path, pugi::xml_document& document);
    static bool parse(std::string_view text, pugi::xml_document& document);
    static bool save(pugi::xml_document& document, const std::string& path);

    /// The serialised text exactly as `save` writes it.
    static std::string serialize(pugi::xml_document& document);

    /// The text of a node and all its descendants, in document order.
    static std::string innerText(const pugi::xml_node& node);

    /// Creates or overwrites the list file: declaration, comment, root element
    /// `root` with PAGE, PAGETOTAL and RECORDCOUNTS all "1". False when the
    /// file cannot be written.
    static bool create(const std::string& path, const std::string& comment, const std::string& root);

    /// The same empty list in `document` (emptied first); nothing written.
    static void createEmpty(pugi::xml_document& document, const std::string& comment, const std::string& root);

    /// Moves a damaged file to "<path>.broken", replacing an older one, and
    /// says so once (BrokenFileNotice); false when it cannot be moved.
    static bool setAside(const std::string& path);

    /// Loads the list, creating it first when it is missing or damaged (a
    /// damaged one is set aside first); false when it is unreadable, cannot
    /// be set aside, or even the created file does not load. A file that
    /// cannot be read is never replaced: it may still hold the person's data.
    static bool loadOrCreate(const std::string& path, const std::string& comment, const std::string& root,
                             pugi::xml_document& document);

    /// Removes the nodes of the fixed `xpath` whose text equals `text` (their
    /// parents when `wholeRecord`), then saves; nothing when the file does
    /// not load.
    static void deleteMatching(const std::string& path, const std::string& xpath,
                               const std::string& text, bool wholeRecord);

    /// Saves a portal answer that parses and returns the page count (the
    /// second attribute of the first node of `rootXPath`); 0 when there is
    /// none. An answer that does not parse, or whose first root node has
    /// fewer than two attributes, is not written.
    static int saveFetchedList(const std::string& answer, const std::string& path,
                               const std::string& rootXPath);

private:
    static bool accept(const pugi::xml_parse_result& result, const pugi::xml_document& document);
    static void declareUtf8(pugi::xml_document& document);
};

} // namespace kembo::client
