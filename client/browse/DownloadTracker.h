#pragma once

#include "browse/EngineCalls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::client {

class ListDocuments;

/// Watches the engine's jobs for the player panel: the progress of every job
/// for the list page, and the completion list, whose entries announce a
/// finished download once each. Entries come only from adding a video to the
/// download list; a URL added twice is announced twice.
/// User-interface thread only.
class DownloadTracker
{
public:
    struct Progress
    {
        std::string videoid; ///< empty for a job the recent list does not know
        int percent = 0;
    };
    struct Finished
    {
        std::string title;
        std::string videoid;
        std::string dataPath;
    };
    struct Step
    {
        std::vector<Progress> progress;
        std::vector<Finished> finished;
    };

    DownloadTracker(EngineCalls engine, const ListDocuments& lists);

    void remember(const std::string& mediaUrl) { m_completions.push_back(mediaUrl); }
    /// Removes the first entry equal to the URL; whether there was one.
    bool forget(const std::string& mediaUrl);
    void forgetAll() { m_completions.clear(); }
    const std::vector<std::string>& completions() const { return m_completions; }

    /// One tick: every job's percent and the completions to announce now
    /// (only while `announce` is on; they leave the list as they are
    /// announced).
    Step step(bool announce);

    /// Whole percent of `downloaded` in `total`; 0 while the total is unknown.
    static int percentOf(std::uint64_t downloaded, std::uint64_t total);

private:
    EngineCalls m_engine;
    const ListDocuments& m_lists;
    std::vector<std::string> m_completions;
};

} // namespace kembo::client
