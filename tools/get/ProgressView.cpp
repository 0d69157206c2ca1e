#include "ProgressView.h"

#include <cinttypes>

namespace kembo::tools {

using shared::DownloadInfo;

namespace {

bool knownTotal(const DownloadInfo& info)
{
    return info.total != 0 && info.total != DownloadInfo::NoLength;
}

/// Tenths of a percent, 0 when the total is unknown.
unsigned permille(const DownloadInfo& info)
{
    if (!knownTotal(info))
        return info.status == "COMPLETE" ? 1000 : 0;
    const std::uint64_t done = info.downloaded > info.total ? info.total : info.downloaded;
    return static_cast<unsigned>(done * 1000 / info.total);
}

std::string mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string fileNameOf(const std::string& url)
{
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

} // namespace

ProgressView::ProgressView(std::FILE* out, bool terminal) : _out(out), _terminal(terminal)
{
}

std::string ProgressView::plainLine(const Row& row)
{
    const DownloadInfo& info = row.second;
    const unsigned p = permille(info);
    char text[160];
    std::snprintf(text, sizeof(text), "%s %u.%u%% %" PRIu64 "/%s bytes %" PRId64 " KB/s ", info.status.c_str(),
                  p / 10, p % 10, info.downloaded, knownTotal(info) ? std::to_string(info.total).c_str() : "?",
                  info.speed);
    return text + row.first;
}

std::string ProgressView::barLine(const Row& row, int width)
{
    const DownloadInfo& info = row.second;
    const unsigned p = permille(info);
    const int filled = static_cast<int>(p * static_cast<unsigned>(width) / 1000);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#')
        + std::string(static_cast<std::size_t>(width - filled), '-') + "]";
    char text[160];
    std::snprintf(text, sizeof(text), " %3u.%u%% %10s / %-10s %6" PRId64 " KB/s %-8s ", p / 10, p % 10,
                  mebibytes(info.downloaded).c_str(), knownTotal(info) ? mebibytes(info.total).c_str() : "?",
                  info.speed, info.status.c_str());
    return bar + text + fileNameOf(row.first);
}

void ProgressView::show(const std::vector<Row>& rows)
{
    if (!_terminal)
    {
        for (const auto& row : rows)
            std::fprintf(_out, "%s\n", plainLine(row).c_str());
        std::fflush(_out);
        return;
    }
    // Move up over the previous drawing and overwrite it line by line.
    if (_drawn > 0)
        std::fprintf(_out, "\x1b[%zuA", _drawn);
    for (const auto& row : rows)
        std::fprintf(_out, "\r\x1b[2K%s\n", barLine(row, 30).c_str());
    _drawn = rows.size();
    std::fflush(_out);
}

} // namespace kembo::tools
