#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kembo::platform {

/// Replaces a whole file so that it survives a crash or a power cut as
/// either the old or the new content, never half of one and never empty: the
/// bytes go to a temporary file beside the target, which is flushed to the
/// disk (fsync), renamed over the target, and then the folder is flushed so
/// that the rename itself is on the disk.
///
/// Any thread may call; concurrent writers of one file do not corrupt it (the
/// last rename wins). Nothing throws.
class DurableFile
{
public:
    /// True when the file now holds `bytes`; on false the target is as it
    /// was and no temporary file is left. `mode` is applied to a newly
    /// written file (0600 for files that hold secrets).
    static bool replace(const std::string& path, std::string_view bytes, mode_t mode = 0644);

    /// Flushes the folder that holds `path` (its entries: creations, renames
    /// and removals); false when it cannot be opened or flushed.
    static bool syncFolderOf(const std::string& path);
};

} // namespace kembo::platform
