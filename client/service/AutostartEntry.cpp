#include "service/AutostartEntry.h"

#include "service/AtomicFile.h"
#include "service/UserConfigFolder.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::client {

namespace {

constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`=%";

} // namespace

std::string AutostartEntry::path()
{
    const std::string home = UserConfigFolder::home();
    return home.empty() ? home : home + "autostart/Kembo.desktop";
}

std::string AutostartEntry::command(const std::string& programPath)
{
    if (programPath.find_first_of(Reserved) == std::string::npos)
        return programPath + " autostart";
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\" autostart";
}

bool AutostartEntry::write(const std::string& programPath)
{
    const std::string file = path();
    if (file.empty() || !AtomicFile::makeFolders(UserConfigFolder::home() + "autostart", 0700))
        return false;
    // Backslashes of the Exec value are escaped once more as a desktop entry
    // string.
    std::string exec;
    for (char c : command(programPath)) {
        if (c == '\\')
            exec += '\\';
        exec += c;
    }
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Kembo\nExec=" + exec
        + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return AtomicFile::write(file, entry);
}

bool AutostartEntry::remove()
{
    const std::string file = path();
    return !file.empty() && (::unlink(file.c_str()) == 0 || errno == ENOENT);
}

bool AutostartEntry::exists()
{
    struct stat info {};
    const std::string file = path();
    return !file.empty() && ::stat(file.c_str(), &info) == 0;
}

} // namespace kembo::client
