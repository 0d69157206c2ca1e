#include "service/tests/LoopbackServer.h"
#include "service/tests/TempFolder.h"
#include "service/tests/FolderEngine.h"

#include "DownloadList.h"
#include "Idownload.h"
#include "browse/ListDocuments.h"
#include "com/Bstr.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "browse/PageCommandDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::createFolderEngine;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

namespace {

/// Records what reaches the player panel's seam, the list view and the search.
class RecordingHost : public PageCommandHost
{
public:
    void addToDownloadList(const Video& v) override { calls.push_back("add " + describe(v)); }
    void stopDownload(const std::string& url) override { calls.push_back("stopDownload " + url); }
    void recommend(const Video& v) override { calls.push_back("recommend " + describe(v)); }
    void addToFavourites(const Video& v) override { calls.push_back("favourite " + describe(v)); }
    void play(const std::string& url) override { calls.push_back("play " + url); }
    void saveAs(const Video& v) override { calls.push_back("saveAs " + describe(v)); }
    void forgetCompletion(const std::string& url) override { calls.push_back("forget " + url); }
    void forgetAllCompletions() override { calls.push_back("forgetAll"); }
    void showListPage(const std::string& page) override { calls.push_back("show " + page); }
    void search(const std::string& keyword) override { calls.push_back("search [" + keyword + "]"); }

    static std::string describe(const Video& v) { return v.mediaUrl + "|" + v.caption + "|" + v.id + "|" + v.type; }
    std::vector<std::string> calls;
};

/// A real engine loaded from a temporary program folder (its own registry,
/// settings and data), peers off, and media served on loopback.
class PageCommandDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(createFolderEngine(m_folder.path(), KEMBO_MODULE_PATH, m_engine), com::S_OK);
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
            m_media.answer(std::string("/") + name, LoopbackServer::Reply{200, std::string(4096, 'x'), "video/mp4"});
        std::filesystem::create_directories(m_folder.path() + "XML");
        m_dispatcher = std::make_unique<PageCommandDispatcher>(m_folder.path(), m_host, m_engine.get());
    }
    void TearDown() override
    {
        m_dispatcher.reset();
        if (m_engine.get())
            m_engine->StopAll();
        m_engine = {};
        com::CoUninitialize();
    }

    std::string media(const char* name) const { return m_media.root() + name; }

    std::vector<std::string> engineJobs()
    {
        com::Bstr list;
        m_engine->GetList(list.receive());
        auto jobs = shared::DownloadList::parse(list.utf8());
        std::sort(jobs.begin(), jobs.end());
        return jobs;
    }

    void addJob(const std::string& url) { ASSERT_EQ(m_engine->Add(com::Bstr::fromUtf8(url).get()), com::S_OK); }

    void addRecord(const char* list, const char* comment, const std::string& url, const char* id)
    {
        ListDocuments(m_folder.path(), m_recent).insertVideoRecord(list, comment, url, "标题", id, "[mp4]");
    }

    bool listed(const char* list, const char* id) const
    {
        return ListDocuments::listContains(m_folder.path() + list, "videoid", id);
    }

    std::string command(const std::string& mediaUrl, const char* id, const char* action) const
    {
        return mediaUrl + "?id=" + id + "&caption=示例 & 标题&type=[mp4]&action=" + action;
    }

    TempFolder m_folder;
    LoopbackServer m_media;
    RecentText m_recent;
    com::ComPtr<shared::Idownload> m_engine;
    RecordingHost m_host;
    std::unique_ptr<PageCommandDispatcher> m_dispatcher;
};

} // namespace

TEST_F(PageCommandDispatchTest, PlayerActionsGoToThePlayerSeamWithTheirParameters)
{
    const std::string url = media("a.mp4");
    const struct
    {
        const char* action;
        std::string call;
    } cases[] = {
        {"加入下载列表", "add " + url + "|示例 |7|[mp4]"},
        {"暂停缓冲", "stopDownload " + url},
        {"推荐给好友", "recommend " + url + "|示例 |7|[mp4]"},
        {"收藏该视频", "favourite " + url + "|示例 |7|[mp4]"},
        {"直接观看", "play " + command(url, "7", "直接观看")},
        {"播放", "play " + command(url, "7", "播放")},
        {"另存为", "saveAs " + url + "|示例 |7|[mp4]"},
    };
    for (const auto& c : cases)
    {
        m_host.calls.clear();
        EXPECT_EQ(m_dispatcher->dispatch(command(url, "7", c.action)), PageCommandDispatcher::Outcome::Done);
        EXPECT_EQ(m_host.calls, std::vector<std::string>{c.call}) << c.action;
    }
    EXPECT_TRUE(engineJobs().empty());
}

TEST_F(PageCommandDispatchTest, UnknownOrMissingWordsAndBufferedDoNothing)
{
    addJob(media("a.mp4"));
    for (const std::string& url : {command(media("a.mp4"), "7", "已缓冲"), command(media("a.mp4"), "7", "播放 "),
                                   command(media("a.mp4"), "7", "删除"), media("a.mp4") + "?id=7&caption=x",
                                   std::string("http://command.invalid/?action=")})
        m_dispatcher->dispatch(url);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(engineJobs(), std::vector<std::string>{media("a.mp4")});
}

TEST_F(PageCommandDispatchTest, StartAndStopReachTheEngine)
{
    const std::string url = media("a.mp4");
    addJob(url);
    m_engine->Stop(com::Bstr::fromUtf8(url).get());
    m_dispatcher->dispatch(command(url, "7", "开始"));
    com::Bstr info;
    m_engine->GetInfo(com::Bstr::fromUtf8(url).get(), info.receive());
    EXPECT_EQ(info.utf8().find("STOP"), std::string::npos) << info.utf8();
    m_dispatcher->dispatch(command(url, "7", "停止"));
    m_engine->GetInfo(com::Bstr::fromUtf8(url).get(), info.receive());
    EXPECT_TRUE(info.utf8().find("STOP") != std::string::npos || info.utf8().find("COMPLETE") != std::string::npos)
        << info.utf8();
    // A start of an unknown job is refused by the engine and ignored here.
    EXPECT_EQ(m_dispatcher->dispatch(command(media("zzz.mp4"), "9", "开始")), PageCommandDispatcher::Outcome::Done);
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(PageCommandDispatchTest, DeletingADownloadNeedsAnId)
{
    addJob(media("a.mp4"));
    addJob(media("b.mp4"));
    addRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, media("a.mp4"), "1");
    addRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, media("b.mp4"), "2");

    EXPECT_EQ(m_dispatcher->dispatch(command(media("a.mp4"), "", "删除下载列表")),
              PageCommandDispatcher::Outcome::Ignored);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(engineJobs().size(), 2u);
    EXPECT_TRUE(listed(ListDocuments::PlayList, "1"));

    m_dispatcher->dispatch(command(media("a.mp4"), "1", "删除下载列表"));
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"forget " + media("a.mp4"), "show XML/Play_List.html"}));
    EXPECT_FALSE(listed(ListDocuments::PlayList, "1"));
    EXPECT_TRUE(listed(ListDocuments::PlayList, "2"));
    EXPECT_EQ(engineJobs(), std::vector<std::string>{media("b.mp4")});
}

TEST_F(PageCommandDispatchTest, DeletingAllDownloadsRemovesEveryEngineJob)
{
    addJob(media("a.mp4"));
    addJob(media("c.mp4")); // never on the download list
    addRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, media("a.mp4"), "1");
    m_dispatcher->dispatch("http://command.invalid/?action=全部删除下载列表");
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"forgetAll", "show XML/Play_List.html"}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() + ListDocuments::PlayList));
    EXPECT_TRUE(engineJobs().empty());
}

TEST_F(PageCommandDispatchTest, FavouritesAreDeletedOneByIdOrAll)
{
    addJob(media("a.mp4"));
    addRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, media("a.mp4"), "1");
    addRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, media("b.mp4"), "2");

    EXPECT_EQ(m_dispatcher->dispatch(command(media("a.mp4"), "", "删除收藏列表")),
              PageCommandDispatcher::Outcome::Ignored);
    EXPECT_TRUE(listed(ListDocuments::FavoriteList, "1"));
    m_dispatcher->dispatch(command(media("a.mp4"), "1", "删除收藏列表"));
    EXPECT_FALSE(listed(ListDocuments::FavoriteList, "1"));
    EXPECT_TRUE(listed(ListDocuments::FavoriteList, "2"));
    m_dispatcher->dispatch("http://command.invalid/?action=全部删除收藏列表");
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() + ListDocuments::FavoriteList));
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"show XML/Favorite.htm", "show XML/Favorite.htm"}));
    // Favourites are no engine matter.
    EXPECT_EQ(engineJobs(), std::vector<std::string>{media("a.mp4")});
}

TEST_F(PageCommandDispatchTest, SearchTakesItsKeywordEvenWhenEmpty)
{
    m_dispatcher->dispatch("http://command.invalid/?action=搜索&keyword=示例 视频");
    m_dispatcher->dispatch("http://command.invalid/?action=搜索&keyword=");
    m_dispatcher->dispatch("http://command.invalid/?action=搜索");
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"search [示例 视频]", "search []", "search []"}));
}
