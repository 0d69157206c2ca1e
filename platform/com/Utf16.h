#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kembo::com {

/// Conversion between the UTF-16 text of component interfaces and the UTF-8
/// text of the rest of the system. Invalid input in either direction (a lone
/// surrogate, a broken UTF-8 sequence, an over-long form) becomes U+FFFD, so
/// any input converts and nothing throws except std::bad_alloc.
class Utf16
{
public:
    static std::string toUtf8(std::u16string_view text);
    static std::u16string fromUtf8(std::string_view text);

    /// Decodes the UTF-8 character at `pos` (below text.size()) and advances
    /// past it. A malformed sequence gives ReplacementCharacter and advances
    /// by at least one byte, never past the next valid character.
    static char32_t decodeUtf8(std::string_view text, std::size_t& pos);

    static constexpr char32_t ReplacementCharacter = 0xFFFD;
};

} // namespace kembo::com
