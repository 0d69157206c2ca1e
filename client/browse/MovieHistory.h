#pragma once

#include <optional>
#include <string>

namespace kembo::client {

/// "XML/history.ini", the hand-over between the player panel and the Flash
/// video movie: exactly "movie=" followed by the address in the codec's
/// bytes, without a line end. No display; any thread (each call opens the
/// file itself).
class MovieHistory
{
public:
    static constexpr const char* RelativePath = "XML/history.ini";
    static constexpr const char* Prefix = "movie=";

    /// Writes the file under `programFolder` (replacing it whole); false
    /// when it cannot be written.
    static bool write(const std::string& programFolder, const std::string& address);

    /// The address the file names, as UTF-8; nothing when the file is
    /// missing or does not start with the prefix.
    static std::optional<std::string> read(const std::string& programFolder);

    /// Only these are played from the file: http and https addresses and
    /// files on this machine (an absolute path to a regular file). Anything
    /// else in the file must not make the player open it.
    static bool playable(const std::string& address);
};

} // namespace kembo::client
