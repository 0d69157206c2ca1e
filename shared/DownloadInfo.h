#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::shared {

/// The information text of one job (Idownload::GetInfo): six fields, each
/// but the last followed by a line feed:
/// data path, downloaded bytes, total length, status word, speed in
/// thousands of bytes per second, error text of the last failure.
struct DownloadInfo
{
    /// Total length when the source server gave none.
    static constexpr std::uint64_t NoLength = 4294967295ULL;

    std::string dataPath;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    std::string status = "WAIT"; ///< "WAIT", "START", "STOP", "COMPLETE" or "FAILED"
    std::int64_t speed = 0;
    std::string errorText;

    std::string format() const;

    /// Nothing when the text has fewer than six fields or a number does not
    /// parse; the error text is everything after the fifth line feed.
    static std::optional<DownloadInfo> parse(const std::string& text);
};

} // namespace kembo::shared
