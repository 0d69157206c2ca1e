#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kembo::client {

/// Writes a whole file so that a reader sees either the old or the new
/// content, never half of one, even after a power cut (the platform's
/// DurableFile: temporary file, flush, rename, flush of the folder).
///
/// Any thread may call; concurrent writers of one file do not corrupt it (the
/// last rename wins). Nothing throws.
class AtomicFile
{
public:
    /// True when the file now holds `bytes`. `mode` is applied to a newly
    /// written file (0600 for files that hold secrets).
    static bool write(const std::string& path, std::string_view bytes, mode_t mode = 0644);

    /// The whole file; false when it cannot be read.
    static bool read(const std::string& path, std::string& bytes);

    /// Creates the folder and its missing parents (each new one with `mode`).
    static bool makeFolders(const std::string& folder, mode_t mode = 0755);
};

} // namespace kembo::client
