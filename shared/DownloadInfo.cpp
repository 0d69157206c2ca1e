#include "DownloadInfo.h"

#include <charconv>
#include <vector>

namespace kembo::shared {

namespace {

template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end;
}

} // namespace

std::string DownloadInfo::format() const
{
    return dataPath + '\n' + std::to_string(downloaded) + '\n' + std::to_string(total) + '\n' + status + '\n'
        + std::to_string(speed) + '\n' + errorText;
}

std::optional<DownloadInfo> DownloadInfo::parse(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 5)
    {
        const auto feed = text.find('\n', start);
        if (feed == std::string::npos)
            return std::nullopt;
        fields.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    DownloadInfo info;
    info.dataPath = fields[0];
    info.status = fields[3];
    info.errorText = text.substr(start);
    if (!parseNumber(fields[1], info.downloaded) || !parseNumber(fields[2], info.total)
        || !parseNumber(fields[4], info.speed))
        return std::nullopt;
    return info;
}

} // namespace kembo::shared
