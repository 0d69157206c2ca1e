#include "service/BrokenFileNotice.h"

#include <cstdio>
#include <mutex>

namespace kembo::client {

namespace {

struct NoticeState
{
    std::mutex mutex;
    BrokenFileNotice::Listener listener;
};

NoticeState& state()
{
    static NoticeState notice;
    return notice;
}

} // namespace

void BrokenFileNotice::setListener(Listener listener)
{
    auto& notice = state();
    std::lock_guard lock(notice.mutex);
    notice.listener = std::move(listener);
}

void BrokenFileNotice::report(const std::string& path, const std::string& keptAs)
{
    auto& notice = state();
    std::lock_guard lock(notice.mutex);
    std::fprintf(stderr, "kembo: %s did not parse; kept as %s and started anew\n", path.c_str(), keptAs.c_str());
    if (notice.listener)
        notice.listener(path, keptAs);
}

} // namespace kembo::client
