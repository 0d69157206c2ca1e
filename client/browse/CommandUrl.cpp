#include "browse/CommandUrl.h"

#include "codec/Codec.h"
#include "service/CommandValue.h"

#include <cctype>
#include <charconv>

namespace kembo::client {

namespace {

/// Length of the UTF-8 sequence that starts with `lead` and the smallest code
/// point it may carry; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead, unsigned& minimum)
{
    if (lead < 0x80)
    {
        minimum = 0;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        minimum = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0)
    {
        minimum = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0)
    {
        minimum = 0x10000;
        return 4;
    }
    return 0;
}

// A value's own "&" and "?" (sent percent-encoded) come back full-width,
// so no decoded value can start a parameter of its own: a title from the
// portal holding "&action=..." must never choose a command. They are
// marked by two control bytes while the piece's charset is worked out
// (the portal's texts hold no control bytes; an escaped one becomes a space).
constexpr char AmpersandMark = '\x01';
constexpr char QuestionMark = '\x02';

std::string markEscapedSeparators(const std::string& piece)
{
    std::string bytes = CommandUrl::percentDecode(piece);
    std::string marked;
    marked.reserve(bytes.size());
    std::size_t raw = 0;
    for (std::size_t i = 0; i < piece.size(); ++i, ++raw)
    {
        const bool escaped = piece[i] == '%' && i + 2 < piece.size() && std::isxdigit(static_cast<unsigned char>(piece[i + 1]))
                             && std::isxdigit(static_cast<unsigned char>(piece[i + 2]));
        char byte = bytes[raw];
        if (escaped)
        {
            i += 2;
            if (byte == AmpersandMark || byte == QuestionMark)
                byte = ' ';
            else if (byte == '&')
                byte = AmpersandMark;
            else if (byte == '?')
                byte = QuestionMark;
        }
        marked += byte;
    }
    return marked;
}

std::string fullWidthSeparators(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == AmpersandMark)
            out += CommandValue::FullWidthAmpersand;
        else if (c == QuestionMark)
            out += CommandValue::FullWidthQuestionMark;
        else
            out += c;
    }
    return out;
}

std::string decodePiece(const std::string& piece, const platform::Codec& codec)
{
    const std::string bytes = markEscapedSeparators(piece);
    return fullWidthSeparators(CommandUrl::isValidUtf8(bytes) ? bytes : codec.toUtf8(bytes));
}

} // namespace

std::string CommandUrl::percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        unsigned byte = 0;
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
            out += static_cast<char>(byte);
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool CommandUrl::isValidUtf8(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        unsigned minimum = 0;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = sequenceLength(lead, minimum);
        if (length == 0 || i + length > bytes.size())
            return false;
        unsigned codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::size_t CommandUrl::parametersStart(const std::string& url)
{
    const std::size_t boundary = url.rfind("?id=");
    return boundary != std::string::npos ? boundary : url.find('?');
}

std::string CommandUrl::decode(const std::string& encodedUrl, const platform::Codec& codec)
{
    const std::size_t question = parametersStart(encodedUrl);
    if (question == std::string::npos)
        return encodedUrl;
    std::string out = encodedUrl.substr(0, question + 1);
    std::size_t start = question + 1;
    while (true)
    {
        const std::size_t amp = encodedUrl.find('&', start);
        out += decodePiece(encodedUrl.substr(start, amp == std::string::npos ? std::string::npos : amp - start), codec);
        if (amp == std::string::npos)
            break;
        out += '&';
        start = amp + 1;
    }
    return out;
}

} // namespace kembo::client
