#pragma once

#include "DownloadInfo.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kembo::tools {

/// Shows the progress of jobs: on a terminal one bar per job, redrawn in
/// place; otherwise one plain line per job each time `show` is called.
/// Not thread-safe.
class ProgressView
{
public:
    using Row = std::pair<std::string, shared::DownloadInfo>; ///< source URL and its information

    ProgressView(std::FILE* out, bool terminal);

    void show(const std::vector<Row>& rows);

    /// "<status> <percent>% <downloaded>/<total> bytes <speed> KB/s <url>";
    /// an unknown total shows as "?".
    static std::string plainLine(const Row& row);

    /// A bar of `width` cells with percent, sizes, speed, status and the
    /// URL's file name.
    static std::string barLine(const Row& row, int width);

private:
    std::FILE* _out;
    bool _terminal;
    std::size_t _drawn = 0; ///< lines drawn last time (terminal)
};

} // namespace kembo::tools
