#include "browse/VideoLists.h"

#include "browse/DownloadTracker.h"
#include "browse/ListDocuments.h"
#include "service/ListFile.h"

#include <pugixml.hpp>

namespace kembo::client {

namespace {

bool incomplete(const VideoLists::Video& video)
{
    return video.mediaUrl.empty() || video.videoid.empty();
}

VideoLists::Outcome outcomeOf(ListDocuments::Insertion insertion)
{
    return insertion == ListDocuments::Insertion::Failed ? VideoLists::Outcome::Failed : VideoLists::Outcome::Added;
}

} // namespace

VideoLists::VideoLists(const ListDocuments& lists, EngineCalls engine, DownloadTracker& tracker)
    : m_lists(lists)
    , m_engine(engine)
    , m_tracker(tracker)
{
}

VideoLists::Outcome VideoLists::addToFavourites(const Video& video) const
{
    if (incomplete(video))
        return Outcome::Nothing;
    return outcomeOf(m_lists.insertVideo(ListDocuments::FavoriteList, ListDocuments::FavoriteComment,
                                         video.mediaUrl, video.title, video.videoid, video.type));
}

void VideoLists::addToRecent(const Video& video) const
{
    m_lists.insertVideoRecord(ListDocuments::RecentList, ListDocuments::DownloadComment, video.mediaUrl, video.title,
                              video.videoid, video.type);
}

VideoLists::Outcome VideoLists::addToDownloadList(const Video& video) const
{
    if (incomplete(video))
        return Outcome::Nothing;
    addToRecent(video);
    const Outcome listed = outcomeOf(m_lists.insertVideo(ListDocuments::PlayList, ListDocuments::DownloadComment,
                                                         video.mediaUrl, video.title, video.videoid, video.type));
    if (listed == Outcome::Failed)
        return listed;
    m_engine.start(video.mediaUrl);
    m_tracker.remember(video.mediaUrl);
    return listed;
}

void VideoLists::refillRecent() const
{
    pugi::xml_document document;
    if (!ListFile::load(m_lists.programFolder() + ListDocuments::PlayList, document))
        return;
    // A record's children in their fixed order: subject, title, videoid, ..., url.
    const auto childText = [](const pugi::xml_node& record, int position) {
        int index = 0;
        for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling())
        {
            if (child.type() == pugi::node_element && index++ == position)
                return ListFile::innerText(child);
        }
        return std::string();
    };
    std::vector<ListDocuments::VideoRecord> records;
    for (const pugi::xpath_node& node : document.select_nodes("VideoLists/VideoList"))
    {
        const pugi::xml_node record = node.node();
        records.push_back({childText(record, 4), childText(record, 2), childText(record, 3), childText(record, 0)});
    }
    // One read and one write of the recent list, however long the download list is.
    m_lists.insertVideoRecords(ListDocuments::RecentList, ListDocuments::DownloadComment, records);
}

} // namespace kembo::client
