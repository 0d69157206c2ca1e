#include "service/TypedText.h"

#include "com/Utf16.h"

#include <algorithm>

namespace kembo::client {

bool TypedText::isSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// Malformed bytes decode as U+FFFD, which is no space, so they stay.
std::string TypedText::trim(std::string_view utf8)
{
    std::size_t first = utf8.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        if (!isSpace(com::Utf16::decodeUtf8(utf8, at))) {
            first = std::min(first, start);
            end = at;
        }
    }
    if (first >= end)
        return {};
    return std::string(utf8.substr(first, end - first));
}

bool TypedText::containsSpace(std::string_view utf8)
{
    for (std::size_t at = 0; at < utf8.size();) {
        if (isSpace(com::Utf16::decodeUtf8(utf8, at)))
            return true;
    }
    return false;
}

std::string TypedText::withCrLf(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace kembo::client
