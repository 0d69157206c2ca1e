#include "service/ListFile.h"

#include "service/AtomicFile.h"

#include <sstream>

namespace kembo::client {

namespace {

constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_declaration
    | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

} // namespace

bool ListFile::load(const std::string& path, pugi::xml_document& document)
{
    std::string bytes;
    if (!AtomicFile::read(path, bytes))
        return false;
    // Our own files are UTF-8; pugixml also honours a byte order mark.
    const auto result = document.load_buffer(bytes.data(), bytes.size(), ParseOptions);
    return accept(result, document);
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

} // namespace kembo::client
