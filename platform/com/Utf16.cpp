/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each direction decodes a code
 * point, replaces what is invalid, and passes the result to an append helper that encodes it. The
 * helpers do no checking, so the decoding side must hand them valid code points.
 */
#include "com/Utf16.h"

namespace kembo::com {

namespace {

// Puts six bits in each trailing byte and the rest in the lead byte: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000)
    {
        out += static_cast<char16_t>(c);
        return;
    }
    // Subtracting leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, then D83D DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

// A sequence cut short yields one replacement character for the bytes it
// had; any other malformed lead byte or value (over-long, surrogate, above
// U+10FFFF) yields one per byte, so the next valid character is never
// swallowed.
char32_t Utf16::decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
    {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is rejected
    // as over-long.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++pos;
        return Utf16::ReplacementCharacter;
    }
    for (int i = 1; i < length; ++i)
    {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        // Reading past the end gives 0, which fails the continuation test, so truncated text takes
        // the same path as a wrong byte. E2 82 41 gives one replacement and then decodes 41 as a
        // character.
        const auto b = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
        if ((b & 0xC0) != 0x80)
        {
            // A sequence cut short is one replacement, as far as it went.
            pos = at;
            return Utf16::ReplacementCharacter;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c))
    {
        // Advances by one byte only; the leftover continuation bytes are then rejected as leads.
        // ED A0 80, an encoded surrogate, gives three replacements.
        ++pos;
        return Utf16::ReplacementCharacter;
    }
    pos += static_cast<std::size_t>(length);
    return c;
}

std::string Utf16::toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
        {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Skips the low surrogate already used; otherwise the next round would emit a
            // replacement for it.
            ++i;
        }
        else if (isHighSurrogate(c) || isLowSurrogate(c))
        {
            appendUtf8(out, ReplacementCharacter);
        }
        else
        {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string Utf16::fromUtf8(std::string_view text)
{
    std::u16string out;
    // The byte count is an upper bound on the UTF-16 units, since four bytes give at most two
    // units and a replacement uses at least one byte.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        appendUtf16(out, decodeUtf8(text, pos));
    return out;
}

} // namespace kembo::com
