/*
 * Converts text between UTF-8 and a named iconv encoding, and builds form encoding on top of that.
 * The conversions all end in convert, which opens a converter for that one call, pulls the output
 * through a fixed buffer and puts a replacement where iconv refuses the input. Form encoding
 * converts first and then escapes the resulting bytes. Form decoding goes the other way: it
 * collects raw bytes first and converts them together, because one character may be spread over
 * several escapes.
 */
#include "Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>

namespace kembo::platform {

namespace {

constexpr std::string_view Utf8Replacement = "\xEF\xBF\xBD";

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes that cannot start a character (0x80 to 0xBF, and 0xF8 upwards) count as length 1, so a
// stray one is skipped alone.
std::size_t utf8SequenceLength(char lead)
{
    const auto c = static_cast<unsigned char>(lead);
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// The lead byte and the continuation bytes that follow it, at most one UTF-8
// character's worth.
std::size_t characterSpan(const char* text, std::size_t size)
{
    // The text must not be empty, as its first byte is read here. The smaller value keeps a
    // character cut off at the end within the input.
    const std::size_t limit = std::min(utf8SequenceLength(text[0]), size);
    std::size_t span = 1;
    while (span < limit && (static_cast<unsigned char>(text[span]) & 0xC0) == 0x80)
        ++span;
    return span;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

class Converter
{
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open signals failure with -1 cast to the handle type, not with null.
    bool ok() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_handle; }

private:
    iconv_t m_handle;
};

} // namespace

Codec::Codec(std::string name) : m_name(std::move(name)) {}

const Codec& Codec::ansi()
{
    // Initialised on the first call, so later changes to the environment variable have no effect.
    // An empty variable counts as unset.
    static const Codec codec = [] {
        const char* name = std::getenv("KEMBO_CODEC");
        return Codec(name && *name ? name : DefaultName);
    }();
    return codec;
}

bool Codec::valid() const
{
    return Converter(m_name.c_str(), "UTF-8").ok() && Converter("UTF-8", m_name.c_str()).ok();
}

std::string Codec::fromUtf8(std::string_view utf8) const
{
    return convert(utf8, "UTF-8", m_name.c_str(), "?");
}

std::string Codec::toUtf8(std::string_view bytes) const
{
    return convert(bytes, m_name.c_str(), "UTF-8", Utf8Replacement);
}

std::uint64_t Codec::byteLength(std::string_view utf8) const
{
    return fromUtf8(utf8).size();
}

std::string Codec::formEncode(std::string_view utf8) const
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would index outside Hex. Byte 0xD6 gives 13 and
    // 6, hence "%D6".
    for (unsigned char c : fromUtf8(utf8)) {
        if (isAsciiAlnum(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // Only the space has the short form: a line break or a tab sent as
            // "+" would reach the portal as a space.
            out += '+';
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0x0F];
        }
    }
    return out;
}

std::string Codec::formDecode(std::string_view encoded) const
{
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes += ' ';
            continue;
        }
        // Both digits must lie inside the text: in "100%" the sign is at index 3, 5 is not below
        // 4, and it is copied as it stands.
        if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0
            && hexValue(encoded[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
            continue;
        }
        bytes += c;
    }
    return toUtf8(bytes);
}

std::string Codec::convert(std::string_view input, const char* from, const char* to,
                           std::string_view replacement) const
{
    Converter converter(to, from);
    if (!converter.ok())
        return std::string(input);

    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    // Runs iconv once into an emptied buffer and keeps whatever was written, even when the call
    // fails, so text converted before a bad byte survives. iconv itself advances the source
    // pointer and count.
    auto drain = [&](char** source, std::size_t* sourceLeft) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(converter.handle(), source, sourceLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return rc;
    };
    while (inLeft > 0) {
        // E2BIG only means the buffer is full, so the loop resumes where iconv stopped. errno is
        // looked at only after a failure.
        if (drain(&in, &inLeft) != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // Not valid in the source, not representable in the target, or cut
        // short at the end: one replacement per character, then go on so that
        // nothing after it is lost.
        const std::size_t skip = fromUtf8 ? characterSpan(in, inLeft) : 1;
        out.append(replacement);
        in += skip;
        // The skip is at least 1 and at most inLeft, so the loop ends and the count cannot wrap
        // below zero.
        inLeft -= skip;
    }
    // A call without a source makes iconv write any closing shift sequence that a stateful
    // encoding needs.
    drain(nullptr, nullptr);
    return out;
}

} // namespace kembo::platform
