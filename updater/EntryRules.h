#pragma once

#include <cstdint>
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
    /// The key of section "UpdateWeb" that holds the serial number of the
    /// last manifest accepted.
    static constexpr const char* SerialKey = "ManifestSerial";

    /// The most a file may grow to when its entry gives no size.
    static constexpr std::uint64_t DefaultMaxFileBytes = std::uint64_t(512) << 20;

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
    /// another key: not "URL", "NewVersion" or "ManifestSerial" (in any letter
    /// case), no "=", no leading ";", "#" or "[", no surrounding blanks.
    static bool isRecordableName(const std::string& name);

    /// True when `version` reads back from "Update.ini" exactly as written:
    /// one line, no blanks or quotes at either end (the profile reader trims
    /// them) and no longer than a profile value can be. A version that reads
    /// back otherwise would never match and be fetched again on every run.
    static bool isRecordableVersion(const std::string& version);

    /// The SHA-256 of an entry in lower case: nullopt unless the text is 64
    /// hexadecimal digits (either case).
    static std::optional<std::string> digestOf(const std::string& text);

    /// The most bytes the file of an entry may have: its size when the text
    /// gives one, `DefaultMaxFileBytes` when it is empty; nullopt when it is
    /// not a decimal number.
    static std::optional<std::uint64_t> byteLimitOf(const std::string& sizeText);
};

} // namespace kembo::updater
