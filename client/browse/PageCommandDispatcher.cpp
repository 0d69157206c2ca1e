#include "browse/PageCommandDispatcher.h"

#include "Idownload.h"
#include "browse/ListDocuments.h"
#include "com/Bstr.h"
#include "service/ListFile.h"

#include <cstdio>

namespace kembo::client {

namespace {

std::string parameter(const std::string& url, const char* key)
{
    return ListDocuments::urlParameter(url, key);
}

} // namespace

// The action words as the pages send them; compared exactly, first match wins.
const PageCommandDispatcher::Row PageCommandDispatcher::Table[] = {
    {"加入下载列表", &PageCommandDispatcher::addToDownloadList},
    {"已缓冲", &PageCommandDispatcher::buffered},
    {"暂停缓冲", &PageCommandDispatcher::stopDownload},
    {"推荐给好友", &PageCommandDispatcher::recommend},
    {"收藏该视频", &PageCommandDispatcher::addToFavourites},
    {"直接观看", &PageCommandDispatcher::play},
    {"播放", &PageCommandDispatcher::play},
    {"另存为", &PageCommandDispatcher::saveAs},
    {"开始", &PageCommandDispatcher::startJob},
    {"停止", &PageCommandDispatcher::stopJob},
    {"删除下载列表", &PageCommandDispatcher::deleteDownload},
    {"全部删除下载列表", &PageCommandDispatcher::deleteAllDownloads},
    {"删除收藏列表", &PageCommandDispatcher::deleteFavourite},
    {"全部删除收藏列表", &PageCommandDispatcher::deleteAllFavourites},
    {"搜索", &PageCommandDispatcher::search},
};

PageCommandDispatcher::PageCommandDispatcher(std::string programFolder, PageCommandHost& host,
                                             shared::Idownload* engine)
    : m_programFolder(std::move(programFolder))
    , m_host(host)
    , m_engine(engine)
{
}

PageCommandDispatcher::Outcome PageCommandDispatcher::dispatch(const std::string& commandUrl)
{
    const std::string action = parameter(commandUrl, "action");
    for (const Row& row : Table)
    {
        if (action == row.action)
        {
            const PageCommandHost::Video video{parameter(commandUrl, ""), parameter(commandUrl, "caption"),
                                               parameter(commandUrl, "id"), parameter(commandUrl, "type")};
            return (this->*row.handler)(commandUrl, video);
        }
    }
    return Outcome::Ignored;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::addToDownloadList(const std::string&,
                                                                        const PageCommandHost::Video& video)
{
    m_host.addToDownloadList(video);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::buffered(const std::string&, const PageCommandHost::Video&)
{
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::stopDownload(const std::string&,
                                                                   const PageCommandHost::Video& video)
{
    m_host.stopDownload(video.mediaUrl);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::recommend(const std::string&, const PageCommandHost::Video& video)
{
    m_host.recommend(video);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::addToFavourites(const std::string&,
                                                                      const PageCommandHost::Video& video)
{
    m_host.addToFavourites(video);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::play(const std::string& commandUrl,
                                                           const PageCommandHost::Video&)
{
    m_host.play(commandUrl);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::saveAs(const std::string&, const PageCommandHost::Video& video)
{
    m_host.saveAs(video);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::startJob(const std::string&, const PageCommandHost::Video& video)
{
    // A refused start (no such job, limit reached) is not reported.
    if (m_engine)
        m_engine->Start(com::Bstr::fromUtf8(video.mediaUrl).get());
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::stopJob(const std::string&, const PageCommandHost::Video& video)
{
    if (m_engine)
        m_engine->Stop(com::Bstr::fromUtf8(video.mediaUrl).get());
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::deleteDownload(const std::string&,
                                                                     const PageCommandHost::Video& video)
{
    if (video.id.empty())
        return Outcome::Ignored;
    m_host.forgetCompletion(video.mediaUrl);
    ListFile::deleteMatching(m_programFolder + ListDocuments::PlayList, RecordIdXPath, video.id, true);
    m_host.showListPage(PlayListPage);
    if (m_engine)
        m_engine->Remove(com::Bstr::fromUtf8(video.mediaUrl).get());
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::deleteAllDownloads(const std::string&,
                                                                         const PageCommandHost::Video&)
{
    m_host.forgetAllCompletions();
    removeFile(ListDocuments::PlayList);
    m_host.showListPage(PlayListPage);
    // Every job goes, also those that never were on the download list.
    if (m_engine)
        m_engine->ClearAll();
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::deleteFavourite(const std::string&,
                                                                      const PageCommandHost::Video& video)
{
    if (video.id.empty())
        return Outcome::Ignored;
    ListFile::deleteMatching(m_programFolder + ListDocuments::FavoriteList, RecordIdXPath, video.id, true);
    m_host.showListPage(FavouritesPage);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::deleteAllFavourites(const std::string&,
                                                                          const PageCommandHost::Video&)
{
    removeFile(ListDocuments::FavoriteList);
    m_host.showListPage(FavouritesPage);
    return Outcome::Done;
}

PageCommandDispatcher::Outcome PageCommandDispatcher::search(const std::string& commandUrl,
                                                             const PageCommandHost::Video&)
{
    m_host.search(parameter(commandUrl, "keyword"));
    return Outcome::Done;
}

void PageCommandDispatcher::removeFile(const char* relativeName) const
{
    std::remove((m_programFolder + relativeName).c_str());
}

} // namespace kembo::client
