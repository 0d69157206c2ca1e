#include "DownloadList.h"

namespace kembo::shared {

std::string DownloadList::format(const std::vector<std::string>& urls)
{
    std::string text;
    for (const auto& url : urls)
        text += url + '\n';
    return text;
}

std::vector<std::string> DownloadList::parse(const std::string& text)
{
    std::vector<std::string> urls;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto feed = text.find('\n', start);
        if (feed == std::string::npos)
            feed = text.size();
        urls.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return urls;
}

} // namespace kembo::shared
