#pragma once

#include <cstdint>
#include <string>

namespace kembo::client {

/// The rule that keeps the data folder (where downloads are stored) under
/// the disk limit of the settings: what the folder holds, and when that is
/// too much. A start clears every download once the folder is over the
/// limit; the setup dialog warns before a limit that would do so is saved.
/// Only the engine's own files count: the folder is the user's choice and
/// may hold anything else.
///
/// Stateless; any thread may call. Nothing throws.
class DataFolder
{
public:
    /// What the engine holds in a data folder: its own files only
    /// (shared::DataFolderFiles), never the user's files, folders or links.
    struct Contents
    {
        std::uint64_t videos = 0; ///< data files (state files are not videos)
        std::uint64_t bytes = 0;  ///< data and state files
    };

    /// The engine's files directly in `folder` (with or without the closing
    /// '/'); nothing when it is missing.
    static Contents contents(const std::string& folder);

    /// `contents(folder).bytes`: what counts against the disk limit.
    static std::uint64_t size(const std::string& folder);

    /// True when `bytes` is more than `limitMegabytes` MiB; both unsigned
    /// 64-bit, so 4096 MB and more compare correctly.
    static bool overLimit(std::uint64_t bytes, int limitMegabytes);
};

} // namespace kembo::client
