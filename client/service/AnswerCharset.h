#pragma once

#include "codec/Codec.h"

#include <string>
#include <string_view>

namespace kembo::client {

/// How the bytes of a portal answer become text, as a browser would decode
/// them.
///
/// Portals of this kind often declare a charset that cannot be right: GBK
/// text labelled "gb2312" (characters outside GB2312, such as 镕 or the
/// traditional forms, would be lost) or labelled "ISO-8859-1" (every Chinese
/// character would be garbled). So the declared label is read the way
/// browsers read it:
///
/// | label | decoded as |
/// |---|---|
/// | none, or one iconv does not know | the codec (`Codec::ansi()`) |
/// | the GB family ("gb2312", "gbk", "x-gbk", "chinese", "csgb2312", "csiso58gb231280", "iso-ir-58", "gb_2312", "gb_2312-80", "cp936", "euc-cn", "gb18030", ...) | GB18030, which contains GBK and GB2312 |
/// | the Western labels ("iso-8859-1", "latin1", "us-ascii", "ascii", "windows-1252", "cp1252", ...) | the codec, as when none is declared |
/// | UTF-8 and UTF-16 labels | as declared ("utf-16" as UTF-16LE) |
/// | any other label iconv knows ("big5", "shift_jis", ...) | as declared |
///
/// A byte-order mark at the start of the body (UTF-8, UTF-16LE, UTF-16BE)
/// overrides the label and is dropped. A UTF-8 answer with a bad byte stays
/// UTF-8: the byte becomes U+FFFD.
///
/// Pure functions: any thread, nothing throws.
class AnswerCharset
{
public:
    /// The charset parameter of a Content-Type value in lower case, without
    /// quotes; empty when there is none.
    static std::string declared(std::string_view contentType);

    /// The codec that decodes a body whose answer declared `label` (empty:
    /// none declared).
    static platform::Codec decoderFor(std::string_view label);

    /// The body as UTF-8 text.
    static std::string decode(std::string_view body, std::string_view contentType);
};

} // namespace kembo::client
