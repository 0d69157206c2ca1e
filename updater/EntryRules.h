#pragma once

#include <optional>
#include <string>

namespace kembo::updater {

/// What a manifest element may ask of this machine. Everything a manifest
/// carries is outside input: these rules keep every download inside the
/// download folder "Renewo/", restrict addresses to http and https, and keep
/// "Update.ini" from being rewritten through a file name or a version text.
///
/// Pure functions of their arguments; no call throws.
class EntryRules
{
public:
    /// The file name of a download address: the last component of the
    /// address's path (query and fragment are not part of it), taken as
    /// written. Nullopt when the address is not an absolute http or https URL,
    /// or when the name is empty, ".", "..", holds a "\" or a control
    /// character, or is not usable as a key of "Update.ini" (see
    /// `isRecordableName`).
    static std::optional<std::string> fileNameOf(const std::string& address);

    /// True for an absolute http or https URL.
    static bool isWebAddress(const std::string& address);

    /// The sub-folder of a manifest element as a relative path below the
    /// download folder: "/" and "\" both separate levels, empty and "."
    /// levels are dropped, the result is empty or ends with "/". Nullopt when
    /// the text starts with a separator (absolute) or has a ".." level.
    static std::optional<std::string> subFolderOf(const std::string& text);

    /// True when `name` can be a key of section "UpdateWeb" without touching
    /// another key: not "URL" or "NewVersion" (in any letter case), no "=",
    /// no leading ";", "#" or "[", no surrounding blanks.
    static bool isRecordableName(const std::string& name);

    /// True when `version` fits on one line of "Update.ini".
    static bool isRecordableVersion(const std::string& version);
};

} // namespace kembo::updater
