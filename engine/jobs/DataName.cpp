#include "jobs/DataName.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>

namespace kembo::engine {

namespace {

constexpr std::size_t DigestDigits = 32;
constexpr std::size_t MaxExtension = 5;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string DataName::of(const std::string& sourceUrl)
{
    const auto dot = sourceUrl.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = sourceUrl.substr(dot);
    if (extension.size() > MaxExtension)
        extension = ".flv";
    Poco::MD5Engine md5;
    md5.update(sourceUrl);
    return Poco::DigestEngine::digestToHex(md5.digest()) + extension;
}

bool DataName::isWellFormed(const std::string& name)
{
    if (name.size() <= DigestDigits || name.size() > DigestDigits + MaxExtension)
        return false;
    if (!std::all_of(name.begin(), name.begin() + DigestDigits, isLowerHex))
        return false;
    if (name[DigestDigits] != '.')
        return false;
    // The extension runs from the URL's last '.', so it never holds another
    // one; refusing it keeps a state file ("<name>.log") from being asked for
    // by the name of a job whose URL ends in '.'. Control bytes (a NUL cuts a
    // path short) and separators never come from a URL's extension either.
    return std::none_of(name.begin() + DigestDigits + 1, name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '.' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

} // namespace kembo::engine
