#pragma once

#include <cstddef>
#include <string>

namespace kembo::platform {

/// Reads and writes INI profile files with the semantics the deliverables
/// expect of the classic profile functions:
/// - sections and keys match without regard to letter case;
/// - a value is trimmed of surrounding blanks and of one pair of matching
///   surrounding quotes;
/// - a read is cut to `maxChars` bytes (1023 unless told otherwise, the
///   classic 1024-byte buffer), never in the middle of a UTF-8 sequence;
/// - a write creates the file and the section when missing and keeps every
///   other line as it was. The file is replaced as DurableFile does it, so a
///   reader never sees half of it and a power cut never brings back an
///   older or empty file.
///
/// Thread safety: every call may come from any thread; writes to profile files
/// are serialised process-wide. No call throws: failures are reported through
/// the results documented below.
class Profile
{
public:
    static constexpr std::size_t DefaultMaxChars = 1023;

    /// The value of `key` in `section`, or `defaultValue` when the file, the
    /// section or the key is missing.
    static std::string getString(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& defaultValue = {},
                                 std::size_t maxChars = DefaultMaxChars);

    /// True and the value when the key exists (its value may be empty).
    static bool find(const std::string& file, const std::string& section, const std::string& key,
                     std::string& value);

    /// The leading decimal integer of the value (an optional sign, then
    /// digits); 0 when the value starts with no digit; `defaultValue` when the
    /// key is missing.
    static long long getInt(const std::string& file, const std::string& section,
                            const std::string& key, long long defaultValue);

    /// Sets `key` in `section`; false when the file cannot be written.
    static bool writeString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& value);

    /// Removes one key; true when the file holds no such key afterwards.
    static bool removeKey(const std::string& file, const std::string& section,
                          const std::string& key);

    /// Removes a section with all its keys; true when it is gone afterwards.
    static bool removeSection(const std::string& file, const std::string& section);
};

} // namespace kembo::platform
