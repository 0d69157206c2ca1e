#pragma once

#include <string>
#include <string_view>

namespace kembo::client {

/// How a text comes back when a page sends it as a value of a command URL:
/// the page encodes it, and `CommandUrl::decode` gives its "&" and "?" back
/// full width ("＆", "？") so that no value can start a parameter. A file
/// that stores the text as it was typed compares it with a command's value
/// in this form.
///
/// Pure functions; any thread; nothing throws.
class CommandValue
{
public:
    static constexpr const char* FullWidthAmpersand = "\xEF\xBC\x86"; // U+FF06
    static constexpr const char* FullWidthQuestionMark = "\xEF\xBC\x9F"; // U+FF1F

    /// `text` as a command URL's value carries it back.
    static std::string of(std::string_view text);
};

} // namespace kembo::client
