#pragma once

#include "browse/EngineCalls.h"

#include <string>

namespace kembo::client {

class DownloadTracker;
class ListDocuments;

/// The user's video lists as the player panel fills them: favourites, the
/// download list (which also starts the download and waits for its
/// completion) and the recent list, refilled from the download list when the
/// panel opens. The tips these operations show are the caller's.
/// User-interface thread only.
class VideoLists
{
public:
    struct Video
    {
        std::string mediaUrl;
        std::string title;
        std::string videoid;
        std::string type;
    };

    VideoLists(const ListDocuments& lists, EngineCalls engine, DownloadTracker& tracker);

    /// False (nothing done, no tip) when the URL or the videoid is empty;
    /// a video already there is not added again but still counts.
    bool addToFavourites(const Video& video) const;
    void addToRecent(const Video& video) const;
    /// False (nothing done) when the URL or the videoid is empty. Otherwise
    /// recent list, download list, engine `Start` (a refusal is ignored) and
    /// one completion entry.
    bool addToDownloadList(const Video& video) const;
    /// Every record of the download list into the recent list (one read
    /// and one write of each).
    void refillRecent() const;

private:
    const ListDocuments& m_lists;
    EngineCalls m_engine;
    DownloadTracker& m_tracker;
};

} // namespace kembo::client
