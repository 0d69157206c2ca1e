#pragma once

#include <string>
#include <string_view>

namespace kembo::client {

/// Rules for text that a person typed into an edit field, in UTF-8.
///
/// A Chinese input method readily types the ideographic space U+3000, and
/// pasted text brings no-break and other Unicode spaces; to the person they
/// are spaces like any other. A space here is every character of the Unicode
/// White_Space property: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
/// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Bytes that are
/// not valid UTF-8 are never spaces and are kept as they are.
///
/// Every window that trims or checks a typed text for spaces calls these, so
/// that they all agree. Pure functions: any thread, nothing throws.
class TypedText
{
public:
    /// True for a code point of the Unicode White_Space property.
    static bool isSpace(char32_t codePoint);

    /// The text without leading and trailing spaces.
    static std::string trim(std::string_view utf8);

    /// True when a space stands anywhere in the text.
    static bool containsSpace(std::string_view utf8);

    /// Every line break as CR LF, the form a multi-line edit of the portal's
    /// other clients holds: a lone LF (what a Qt edit gives) or a lone CR
    /// becomes CR LF. Byte limits count a line break as two bytes.
    static std::string withCrLf(std::string_view utf8);
};

} // namespace kembo::client
