#include "browse/DownloadTracker.h"

#include "browse/ListDocuments.h"

#include <algorithm>

namespace kembo::client {

DownloadTracker::DownloadTracker(EngineCalls engine, const ListDocuments& lists)
    : m_engine(engine)
    , m_lists(lists)
{
}

bool DownloadTracker::forget(const std::string& mediaUrl)
{
    const auto entry = std::find(m_completions.begin(), m_completions.end(), mediaUrl);
    if (entry == m_completions.end())
        return false;
    m_completions.erase(entry);
    return true;
}

int DownloadTracker::percentOf(std::uint64_t downloaded, std::uint64_t total)
{
    // Both are 32-bit values on the engine's side; the product is not, so
    // files past 42 MB keep a true percent.
    const std::uint64_t done = static_cast<std::uint32_t>(downloaded);
    const std::uint64_t whole = static_cast<std::uint32_t>(total);
    return whole == 0 ? 0 : static_cast<int>(done * 100 / whole);
}

DownloadTracker::Step DownloadTracker::step(bool announce)
{
    Step step;
    for (const std::string& url : m_engine.list())
    {
        const auto info = m_engine.info(url);
        if (!info)
            continue;
        const ListDocuments::RecentMatch recent = m_lists.lookupRecent(url);
        step.progress.push_back({recent.videoid, percentOf(info->downloaded, info->total)});
        if (info->status == "COMPLETE" && announce && forget(url))
            step.finished.push_back({recent.title, recent.videoid, info->dataPath});
    }
    return step;
}

} // namespace kembo::client
