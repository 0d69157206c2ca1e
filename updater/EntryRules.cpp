#include "EntryRules.h"

#include "Manifest.h"
#include "profile/Profile.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <strings.h>

namespace kembo::updater {

namespace {

struct UrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextDeleter
{
    void operator()(char* text) const { curl_free(text); }
};

using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

std::optional<std::string> part(CURLU* url, CURLUPart which)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    return std::string(CurlText(text).get());
}

/// Scheme and path of an absolute URL; nullopt when it does not parse.
std::optional<std::pair<std::string, std::string>> schemeAndPath(const std::string& address)
{
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto path = part(url.get(), CURLUPART_PATH);
    if (!scheme || !path)
        return std::nullopt;
    return std::make_pair(*scheme, *path);
}

bool sameName(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

bool hasControl(const std::string& text)
{
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

} // namespace

bool EntryRules::isWebAddress(const std::string& address)
{
    const auto parts = schemeAndPath(address);
    return parts && (sameName(parts->first, "http") || sameName(parts->first, "https"));
}

std::optional<std::string> EntryRules::fileNameOf(const std::string& address)
{
    if (!isWebAddress(address))
        return std::nullopt;
    const std::string path = schemeAndPath(address)->second;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos)
        return std::nullopt;
    if (hasControl(name) || !isRecordableName(name))
        return std::nullopt;
    return name;
}

std::optional<std::string> EntryRules::subFolderOf(const std::string& text)
{
    if (!text.empty() && (text.front() == '/' || text.front() == '\\'))
        return std::nullopt;
    std::string result;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
        const std::string level = text.substr(start, end - start);
        start = end + 1;
        if (level == "..")
            return std::nullopt;
        if (level.empty() || level == ".")
            continue;
        result += level + "/";
    }
    return result;
}

bool EntryRules::isRecordableName(const std::string& name)
{
    if (name.empty() || sameName(name, "URL") || sameName(name, "NewVersion") || sameName(name, SerialKey))
        return false;
    if (name.find('=') != std::string::npos || hasControl(name))
        return false;
    if (name.front() == ';' || name.front() == '#' || name.front() == '[')
        return false;
    return !isBlank(name.front()) && !isBlank(name.back());
}

bool EntryRules::isRecordableVersion(const std::string& version)
{
    if (version.find_first_of("\r\n") != std::string::npos || version.size() > platform::Profile::DefaultMaxChars)
        return false;
    if (version.empty())
        return true;
    const char first = version.front();
    const char last = version.back();
    return !isBlank(first) && !isBlank(last) && !isQuote(first) && !isQuote(last);
}

std::optional<std::string> EntryRules::digestOf(const std::string& text)
{
    if (text.size() != 64)
        return std::nullopt;
    std::string digest;
    for (const unsigned char c : text)
    {
        if (!std::isxdigit(c))
            return std::nullopt;
        digest += static_cast<char>(std::tolower(c));
    }
    return digest;
}

std::optional<std::uint64_t> EntryRules::byteLimitOf(const std::string& sizeText)
{
    if (sizeText.empty())
        return DefaultMaxFileBytes;
    return Manifest::parseNumber(sizeText);
}

} // namespace kembo::updater
