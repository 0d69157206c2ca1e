#pragma once

#include <string>

namespace kembo::client {

/// The start-at-logon entry: the XDG autostart file
/// <configuration home>/autostart/Kembo.desktop whose command starts the
/// program with the argument "autostart". Present while "AutoRunByRegedit"
/// is on; the setup dialog writes or removes it when it is confirmed.
///
/// Any thread may call. Nothing throws; failures give false.
class AutostartEntry
{
public:
    /// Full path of the autostart file; empty without a configuration home.
    static std::string path();

    /// Writes the file for the program at `programPath` (absolute).
    static bool write(const std::string& programPath);

    /// True when the file is gone afterwards.
    static bool remove();

    static bool exists();

    /// The Exec line's value: the program path, quoted as the desktop entry
    /// rules require when it holds blanks or reserved characters, then
    /// " autostart".
    static std::string command(const std::string& programPath);
};

} // namespace kembo::client
