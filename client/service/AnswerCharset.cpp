#include "service/AnswerCharset.h"

#include "com/Utf16.h"

#include <algorithm>
#include <array>

namespace kembo::client {

namespace {

constexpr std::array<std::string_view, 14> GbLabels = {
    "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
    "iso-ir-58", "x-gbk", "cp936", "windows-936", "euc-cn", "x-euc-cn", "gb18030",
};

// The labels browsers read as windows-1252: never right for a Chinese portal.
constexpr std::array<std::string_view, 17> WesternLabels = {
    "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
    "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
    "us-ascii", "windows-1252", "x-cp1252",
};

constexpr std::array<std::string_view, 6> Utf8Labels = {
    "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
};

constexpr std::array<std::string_view, 7> Utf16LeLabels = {
    "utf-16", "utf-16le", "unicode", "unicodefeff", "ucs-2", "csunicode", "iso-10646-ucs-2",
};

constexpr std::array<std::string_view, 2> Utf16BeLabels = {"utf-16be", "unicodefffe"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& labels, std::string_view label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view withoutBlanks(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r\n\f";
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

struct ByteOrderMark
{
    std::string_view bytes;
    const char* codec;
};

constexpr std::array<ByteOrderMark, 3> ByteOrderMarks = {{
    {"\xEF\xBB\xBF", "UTF-8"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
}};

} // namespace

std::string AnswerCharset::declared(std::string_view contentType)
{
    const std::string type = lowerCase(contentType);
    const auto mark = type.find("charset=");
    if (mark == std::string::npos)
        return {};
    std::string_view charset = std::string_view(type).substr(mark + 8);
    charset = withoutBlanks(charset.substr(0, charset.find(';')));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = withoutBlanks(charset.substr(1, charset.size() - 2));
    return std::string(charset);
}

platform::Codec AnswerCharset::decoderFor(std::string_view label)
{
    const std::string name = lowerCase(withoutBlanks(label));
    if (listed(GbLabels, name))
        return platform::Codec("GB18030");
    if (listed(Utf8Labels, name))
        return platform::Codec("UTF-8");
    if (listed(Utf16LeLabels, name))
        return platform::Codec("UTF-16LE");
    if (listed(Utf16BeLabels, name))
        return platform::Codec("UTF-16BE");
    if (name.empty() || listed(WesternLabels, name))
        return platform::Codec::ansi();
    platform::Codec declaredCodec(name);
    return declaredCodec.valid() ? declaredCodec : platform::Codec::ansi();
}

static std::string wellFormed(const std::string& utf8)
{
    // The converter lets some malformed runs through (a UTF-8 body passed on
    // from a byte-order mark); one pass through UTF-16 turns whatever is left
    // into replacement characters, so callers always get well-formed text.
    return com::Utf16::toUtf8(com::Utf16::fromUtf8(utf8));
}

std::string AnswerCharset::decode(std::string_view body, std::string_view contentType)
{
    for (const auto& mark : ByteOrderMarks) {
        if (body.substr(0, mark.bytes.size()) == mark.bytes)
            return wellFormed(platform::Codec(mark.codec).toUtf8(body.substr(mark.bytes.size())));
    }
    return wellFormed(decoderFor(declared(contentType)).toUtf8(body));
}

} // namespace kembo::client
