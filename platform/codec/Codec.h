#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kembo::platform {

/// The byte encoding that stands in for the "ANSI code page" wherever the
/// bytes matter to a peer: form-encoded request values, byte limits of
/// messages, files shared with page scripts, portal answers that declare no
/// charset. The program's own text is UTF-8; a Codec converts between UTF-8
/// and its encoding through iconv.
///
/// The process-wide setting is `Codec::ansi()`: the encoding named by the
/// environment variable KEMBO_CODEC, else GBK. Any other iconv name may be
/// used for one-off conversions (for instance a charset declared by a server).
///
/// A Codec holds only its name; every call opens its own converter, so one
/// Codec may be used from any number of threads at once. Nothing throws:
/// characters the target cannot represent become '?', byte sequences that are
/// not valid in the source become U+FFFD when decoding to UTF-8 and '?' when
/// encoding. A name iconv does not know (see `valid`) leaves bytes unchanged.
class Codec
{
public:
    static constexpr const char* DefaultName = "GBK";

    explicit Codec(std::string name = DefaultName);

    /// The process-wide codec (KEMBO_CODEC, else GBK), read once.
    static const Codec& ansi();

    const std::string& name() const { return m_name; }

    /// True when iconv knows the encoding in both directions.
    bool valid() const;

    /// UTF-8 text to bytes in this encoding.
    std::string fromUtf8(std::string_view utf8) const;

    /// Bytes in this encoding to UTF-8 text.
    std::string toUtf8(std::string_view bytes) const;

    /// Number of bytes the UTF-8 text takes in this encoding.
    std::uint64_t byteLength(std::string_view utf8) const;

    /// Form-encoding of a value: the text in this encoding, byte by byte: ASCII
    /// letters and digits copied, the space as '+', every other byte (line
    /// breaks and tabs included, so they arrive as typed) as '%' and two
    /// upper-case hex digits.
    std::string formEncode(std::string_view utf8) const;

    /// The reverse: '+' becomes a space, "%XY" the byte 0xXY (a '%' without two
    /// hex digits stays as it is); the bytes are then decoded from this
    /// encoding to UTF-8.
    std::string formDecode(std::string_view encoded) const;

private:
    std::string convert(std::string_view input, const char* from, const char* to,
                        std::string_view replacement) const;

    std::string m_name;
};

} // namespace kembo::platform
