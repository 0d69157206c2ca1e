#include "service/ListFile.h"

#include "service/AtomicFile.h"
#include "service/BrokenFileNotice.h"
#include "file/DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include <climits>
#include <sstream>
#include <unordered_set>
#include <vector>

namespace kembo::client {

namespace {

constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_declaration
    | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

// Leading decimal integer (blanks, a sign, digits); 0 without digits.
int leadingInt(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// The callers' expressions are fixed; a broken one selects nothing.
bool selectNodes(const pugi::xml_document& document, const std::string& xpath,
                 pugi::xpath_node_set& nodes)
{
    try {
        nodes = document.select_nodes(xpath.c_str());
        return true;
    } catch (const pugi::xpath_exception&) {
        return false;
    }
}

} // namespace

ListFile::Loaded ListFile::examine(const std::string& path, pugi::xml_document& document)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Loaded::Missing : Loaded::Unreadable;
    std::string bytes;
    if (!S_ISREG(info.st_mode) || !AtomicFile::read(path, bytes))
        return Loaded::Unreadable;
    // Our own files are UTF-8; pugixml also honours a byte order mark.
    const auto result = document.load_buffer(bytes.data(), bytes.size(), ParseOptions);
    return accept(result, document) ? Loaded::Ok : Loaded::Damaged;
}

bool ListFile::load(const std::string& path, pugi::xml_document& document)
{
    return examine(path, document) == Loaded::Ok;
}

bool ListFile::setAside(const std::string& path)
{
    const std::string keptAs = path + BrokenSuffix;
    if (std::rename(path.c_str(), keptAs.c_str()) != 0)
        return false;
    platform::DurableFile::syncFolderOf(path);
    BrokenFileNotice::report(path, keptAs);
    return true;
}

bool ListFile::parse(std::string_view text, pugi::xml_document& document)
{
    // The text is already the program's UTF-8, whatever its declaration says.
    const auto result =
        document.load_buffer(text.data(), text.size(), ParseOptions, pugi::encoding_utf8);
    return accept(result, document);
}

bool ListFile::accept(const pugi::xml_parse_result& result, const pugi::xml_document& document)
{
    if (!result || !document.document_element())
        return false;
    for (const auto& child : document.children()) {
        if (child.type() == pugi::node_doctype)
            return false;
    }
    return true;
}

void ListFile::declareUtf8(pugi::xml_document& document)
{
    auto declaration = document.first_child();
    if (declaration.type() != pugi::node_declaration) {
        declaration = document.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
    }
    auto encoding = declaration.attribute("encoding");
    if (!encoding) {
        encoding = declaration.attribute("version")
            ? declaration.insert_attribute_after("encoding", declaration.attribute("version"))
            : declaration.prepend_attribute("encoding");
    }
    encoding = "UTF-8";
}

std::string ListFile::serialize(pugi::xml_document& document)
{
    declareUtf8(document);
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

bool ListFile::save(pugi::xml_document& document, const std::string& path)
{
    return AtomicFile::write(path, serialize(document));
}

namespace {

bool isText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

std::string ListFile::innerText(const pugi::xml_node& node)
{
    if (isText(node))
        return node.value();
    // Walked without recursion: a document from outside may nest as deep as it likes.
    std::string text;
    pugi::xml_node current = node.first_child();
    while (current) {
        if (isText(current))
            text += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

bool ListFile::create(const std::string& path, const std::string& comment, const std::string& root)
{
    pugi::xml_document document;
    createEmpty(document, comment, root);
    return save(document, path);
}

void ListFile::createEmpty(pugi::xml_document& document, const std::string& comment, const std::string& root)
{
    document.reset();
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    document.append_child(pugi::node_comment).set_value(comment.c_str());
    auto rootElement = document.append_child(root.c_str());
    for (const char* name : {"PAGE", "PAGETOTAL", "RECORDCOUNTS"})
        rootElement.append_attribute(name) = "1";
}

bool ListFile::loadOrCreate(const std::string& path, const std::string& comment, const std::string& root,
                            pugi::xml_document& document)
{
    switch (examine(path, document)) {
    case Loaded::Ok:
        return true;
    case Loaded::Unreadable:
        return false;
    case Loaded::Damaged:
        if (!setAside(path))
            return false;
        break;
    case Loaded::Missing:
        break;
    }
    return create(path, comment, root) && load(path, document);
}

void ListFile::deleteMatching(const std::string& path, const std::string& xpath,
                              const std::string& text, bool wholeRecord)
{
    pugi::xml_document document;
    if (!load(path, document))
        return;
    pugi::xpath_node_set nodes;
    if (!selectNodes(document, xpath, nodes))
        return;
    // Every match is found before anything is removed: removing a record
    // frees the other matches inside it, which must then be left alone.
    std::vector<pugi::xml_node> targets;
    for (const auto& selected : nodes) {
        const auto node = selected.node();
        if (innerText(node) == text)
            targets.push_back(wholeRecord ? node.parent() : node);
    }
    std::unordered_set<pugi::xml_node_struct*> chosen;
    std::vector<pugi::xml_node> outermost;
    for (const auto& target : targets) {
        bool inside = false;
        for (auto up = target; up && !inside; up = up.parent())
            inside = chosen.count(up.internal_object()) != 0;
        if (inside)
            continue;
        chosen.insert(target.internal_object());
        outermost.push_back(target);
    }
    for (auto& target : outermost)
        target.parent().remove_child(target);
    save(document, path);
}

int ListFile::saveFetchedList(const std::string& answer, const std::string& path,
                              const std::string& rootXPath)
{
    pugi::xml_document document;
    if (!parse(answer, document))
        return 0;
    pugi::xpath_node_set roots;
    if (!selectNodes(document, rootXPath, roots))
        return 0;
    if (roots.empty()) {
        save(document, path);
        return 0;
    }
    const auto second = roots.first().node().first_attribute().next_attribute();
    if (!second)
        return 0;
    save(document, path);
    return leadingInt(second.value());
}

} // namespace kembo::client
