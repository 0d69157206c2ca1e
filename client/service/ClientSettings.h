#pragma once

#include <cstdint>
#include <string>

namespace kembo::client {

/// The client settings record, held by the application object and read by
/// every window. Loaded once at start-up from "XML/SystemSetup.ini" (section
/// "SystemSetup") and "Kembo.ini" (section "Download") in the program folder;
/// written back whole, in a fixed key order, when a dialog changes a field.
/// The engine reads the "Download" keys of "Kembo.ini" itself when it is
/// created.
///
/// A plain value: copy it freely; load and save touch only the two files and
/// may run on any thread (profile writes are serialised process-wide).
/// Nothing throws; missing files or keys give the defaults, failing writes
/// are not reported.
struct ClientSettings
{
    // Fields in the order of the record.
    int autoRunByRegedit = 1;
    int tipUserAfterDownload = 1;
    int useHotKeyDisplay = 1;
    int useHotKeyMode = 1;
    int tipTodayFocus = 1;
    // Control+Alt+Z and Control+Alt+M: keys that GNOME, KDE Plasma and Xfce
    // leave free by default and that a shell's line editing does not use
    // (Control+D and Control+F belong to every terminal and every program).
    // Settings files that already hold hot keys keep theirs.
    std::uint16_t displayHotKeyVirtual = 90;  // Z
    std::uint16_t displayHotKeyModifier = 3;  // Control + Alt (Alt 1, Control 2, Shift 4, Super 8)
    std::uint16_t modeHotKeyVirtual = 77;     // M
    std::uint16_t modeHotKeyModifier = 3;
    std::string dataFolder;                   // default: program folder + "data/"
    int maxDownloadSpeed = 50;
    int maxConcurrentJob = 5;
    int maxUsingDiskSpace = 500;              // megabytes
    int dayOfAuotDelete = 7;
    int autoLogin = 1;

    static std::string systemSetupPath(const std::string& programFolder);
    static std::string kemboIniPath(const std::string& programFolder);

    /// Every key with its default when missing; `programFolder` ends with '/'.
    static ClientSettings load(const std::string& programFolder);

    /// Writes all fifteen keys: SystemSetup.ini first, then Kembo.ini.
    void save(const std::string& programFolder) const;
};

} // namespace kembo::client
