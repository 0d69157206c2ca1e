#pragma once

#include <cstddef>
#include <string>

namespace kembo::platform {
class Codec;
}

namespace kembo::client {

/// The command URLs that pages open. The browser hands them over
/// percent-encoded: our own pages encode each value with encodeURIComponent
/// (UTF-8), a portal page's query is encoded by the browser in the page's
/// charset (GBK). Every window passes the captured URL through `decode` once
/// and then reads its parameters with `ListDocuments::urlParameter`, which
/// thereby sees the text the page meant.
///
/// A play link starts with the portal's media URL, written as the portal
/// wrote it: it may carry a query of its own, with "action=", "id=" or even
/// "?id=" in it. Our parameters therefore begin only at the boundary our
/// pages write after it, the last "?id=" (every value after it is encoded,
/// so none holds a raw "?"); a URL without one is a plain command URL whose
/// parameters begin at its first "?".
///
/// Pure functions; any thread may call; nothing throws.
class CommandUrl
{
public:
    /// Position of the '?' where the parameters begin (see above); npos when
    /// the URL has no '?'.
    static std::size_t parametersStart(const std::string& url);

    /// The URL with its parameters split at '&' and every piece
    /// percent-decoded once: as UTF-8 when the decoded bytes are valid UTF-8,
    /// else from `codec`. Everything up to `parametersStart` (the media URL
    /// of a play link, byte for byte) and the '&' separators stay as they came;
    /// a value's own "&" and "?" (percent-encoded in the URL) come back as
    /// "＆" and "？", so no value can start a parameter for `urlParameter`.
    /// A '+' stays a '+' (pages never use it for a blank).
    static std::string decode(const std::string& encodedUrl, const platform::Codec& codec);

    /// "%XY" sequences turned into the byte 0xXY; a '%' without two hex digits
    /// stays as it is.
    static std::string percentDecode(const std::string& text);

    /// True when `bytes` is well-formed UTF-8 (no overlong forms, no
    /// surrogates, nothing above U+10FFFF).
    static bool isValidUtf8(const std::string& bytes);
};

} // namespace kembo::client
