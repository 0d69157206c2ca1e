/*
 * Compares identifiers and converts them to and from the brace form. Parsing checks the length and
 * punctuation first, then reads the hex groups at fixed offsets, so the digit reader can index
 * without bounds checks of its own. Printing writes the same layout, so its result parses back to
 * an equal value.
 */
#include "com/Guid.h"

#include <cstdio>
#include <cstring>

namespace kembo::com {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Reads `digits` hex digits at `pos`; false when one is not a hex digit.
bool readHex(std::string_view text, std::size_t pos, int digits, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i)
    {
        // The caller must guarantee the range; parse has already required 38 characters, and its
        // last read ends at index 36.
        const int v = hexValue(text[pos + static_cast<std::size_t>(i)]);
        if (v < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 16 + 15 = 31. Up
        // to 16 digits fit.
        value = (value << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
}

} // namespace

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

std::optional<GUID> GUID::parse(std::string_view text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-'
        || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    GUID g{};
    std::uint64_t v = 0;
    if (!readHex(text, 1, 8, v))
        return std::nullopt;
    // Eight hex digits are exactly 32 bits, so the cast loses nothing; the four-digit fields fit
    // 16 bits likewise.
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!readHex(text, 10, 4, v))
        return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!readHex(text, 15, 4, v))
        return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Offsets of the digit pairs. The step from 22 to 25 jumps over the dash at 24.
    static constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
    {
        if (!readHex(text, bytePos[i], 2, v))
            return std::nullopt;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

std::string GUID::toString() const
{
    // 32 digits, four dashes and two braces make 38 characters, plus the terminating zero.
    char buffer[39];
    std::snprintf(buffer, sizeof(buffer), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  Data1, Data2, Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                  Data4[5], Data4[6], Data4[7]);
    return buffer;
}

} // namespace kembo::com
