#pragma once

#include <cstdint>
#include <string>

namespace kembo::client {

/// The rule that keeps the data folder (where downloads are stored) under
/// the disk limit of the settings: what the folder holds, and when that is
/// too much. A start clears every download once the folder is over the
/// limit; the setup dialog warns before a limit that would do so is saved.
///
/// Stateless; any thread may call. Nothing throws.
class DataFolder
{
public:
    /// Sum of the sizes of the regular files directly in `folder` (no
    /// sub-folders); 0 when it is missing.
    static std::uint64_t size(const std::string& folder);

    /// True when `bytes` is more than `limitMegabytes` MiB; both unsigned
    /// 64-bit, so 4096 MB and more compare correctly.
    static bool overLimit(std::uint64_t bytes, int limitMegabytes);
};

} // namespace kembo::client
