#include "ReleaseSigner.h"

#include "Manifest.h"
#include "Sha256.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kembo::updater {

namespace {

constexpr const char* DigestAttribute = "SHA256";
constexpr const char* SizeAttribute = "Size";

std::string withSlash(std::string text)
{
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

/// Writes `content` under a temporary name and renames it over `path`, so
/// that a server never serves half of it.
void writeFile(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << content) || !out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

/// The path of an address as the web server maps it to a file.
std::string percentDecoded(const std::string& text)
{
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
    if (!decoded)
        throw std::runtime_error("cannot decode " + text);
    const std::string result(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return result;
}

std::uint64_t nextSerial(const pugi::xml_node& root, std::optional<std::uint64_t> wanted)
{
    const auto present = Manifest::parseNumber(root.attribute(Manifest::SerialAttribute).value());
    if (!wanted)
        return present ? *present + 1 : 1;
    if (present && *wanted < *present)
        throw std::runtime_error("serial " + std::to_string(*wanted) + " is below the manifest's present serial "
                                 + std::to_string(*present) + "; updaters that saw it would refuse the release");
    return *wanted;
}

/// Keeps the three attributes every updater reads and puts the digest and
/// size after them, where older updaters do not look.
void bindEntry(pugi::xml_node element, const std::string& digest, std::size_t size)
{
    pugi::xml_attribute third = element.first_attribute().next_attribute().next_attribute();
    while (third.next_attribute())
        element.remove_attribute(third.next_attribute());
    element.append_attribute(DigestAttribute) = digest.c_str();
    element.append_attribute(SizeAttribute) = std::to_string(size).c_str();
}

} // namespace

ReleaseSigner::ReleaseSigner(const SigningKey& key, const std::string& siteFolder, const std::string& siteAddress)
    : m_key(key)
    , m_siteFolder(withSlash(siteFolder))
    , m_siteAddress(withSlash(siteAddress))
{
}

std::string ReleaseSigner::fileOf(const std::string& address) const
{
    if (address.compare(0, m_siteAddress.size(), m_siteAddress) != 0)
        throw std::runtime_error(address + " is not below the site address " + m_siteAddress);
    std::string path = address.substr(m_siteAddress.size());
    path = percentDecoded(path.substr(0, path.find_first_of("?#")));
    const std::string levels = "/" + path + "/";
    if (path.empty() || path.front() == '/' || levels.find("/../") != std::string::npos)
        throw std::runtime_error(address + " names no file of the site");
    return m_siteFolder + path;
}

ReleaseSigner::Result ReleaseSigner::sign(const std::string& manifestFile, std::optional<std::uint64_t> serial) const
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_string(readFile(manifestFile).c_str(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed || !document.document_element())
        throw std::runtime_error(manifestFile + " is not XML: " + parsed.description());

    Result result;
    pugi::xml_node root = document.document_element();
    result.serial = nextSerial(root, serial);
    if (!root.attribute(Manifest::SerialAttribute))
        root.append_attribute(Manifest::SerialAttribute);
    root.attribute(Manifest::SerialAttribute) = std::to_string(result.serial).c_str();

    std::map<std::string, std::string> signatures;
    for (const pugi::xpath_node& node : document.select_nodes("//UpdateFiles/UpdateFile"))
    {
        const pugi::xml_node element = node.node();
        const pugi::xml_attribute address = element.first_attribute().next_attribute();
        if (!address.next_attribute())
            throw std::runtime_error(manifestFile + ": an UpdateFile element has fewer than three attributes");
        const std::string file = fileOf(address.value());
        const std::string content = readFile(file);
        bindEntry(element, Sha256::hex(content.data(), content.size()), content.size());
        if (signatures.emplace(file, m_key.sign(content)).second)
            result.files.push_back(file);
    }

    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    for (const auto& [file, signature] : signatures)
        writeFile(file + ".sig", signature);
    writeFile(manifestFile, text.str());
    writeFile(manifestFile + ".sig", m_key.sign(text.str()));
    return result;
}

} // namespace kembo::updater
