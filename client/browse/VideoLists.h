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

    static constexpr const char* FavouritesFailedText = "收藏失败：收藏列表无法写入（磁盘已满或没有写入权限）。";
    static constexpr const char* DownloadListFailedText =
        "加入下载列表失败：下载列表无法写入（磁盘已满或没有写入权限）。";

    enum class Outcome
    {
        Nothing, ///< the URL or the videoid is empty: nothing done, nothing said
        Added,   ///< in the list (perhaps already before): the tip
        Failed   ///< the list could not be written: say so instead of the tip
    };

    VideoLists(const ListDocuments& lists, EngineCalls engine, DownloadTracker& tracker);

    /// A video already there is not added again but still counts as added.
    Outcome addToFavourites(const Video& video) const;
    void addToRecent(const Video& video) const;
    /// Recent list, download list, engine `Start` (a refusal is ignored) and
    /// one completion entry. When the download list cannot be written the
    /// download is not started: nothing would show it.
    Outcome addToDownloadList(const Video& video) const;
    /// Every record of the download list into the recent list (one read
    /// and one write of each).
    void refillRecent() const;

private:
    const ListDocuments& m_lists;
    EngineCalls m_engine;
    DownloadTracker& m_tracker;
};

} // namespace kembo::client
