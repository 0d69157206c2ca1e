#pragma once

#include <string>
#include <vector>

namespace kembo::client {

/// What the command line asks of this start. Only exactly one argument counts;
/// none, or two and more, are ignored entirely:
/// - "autostart" in any letter case: started at logon, the main window starts
///   hidden;
/// - a text whose first 8 characters are "kembo://" in any letter case: a
///   link from a web page, the start link is the rest, letter case unchanged;
/// - anything else: the start link is the whole argument.
/// A plain value; nothing throws.
struct StartArguments
{
    static constexpr const char* SchemePrefix = "kembo://";

    bool startHidden = false;
    std::string startLink;
    /// The start link came with "kembo://": a web page wrote it.
    bool fromPage = false;

    /// `arguments` without the program's own name.
    static StartArguments parse(const std::vector<std::string>& arguments);

    /// True when the first 8 characters of `text` are "kembo://" in any case.
    static bool hasSchemePrefix(const std::string& text);

    /// True for "autostart" in any letter case.
    static bool isAutostart(const std::string& text);
};

} // namespace kembo::client
