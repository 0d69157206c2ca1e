#include "service/tests/LoopbackServer.h"
#include "service/tests/TempFolder.h"
#include "service/tests/FolderEngine.h"

#include "Idownload.h"
#include "browse/DownloadTracker.h"
#include "browse/ListDocuments.h"
#include "browse/PlayBuffering.h"
#include "service/PrivateHosts.h"
#include "browse/SaveAsPlan.h"
#include "browse/VideoLists.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "service/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::createFolderEngine;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

namespace {

/// A real engine loaded from a temporary program folder (its own registry,
/// settings and data, peers off) and an origin on loopback with a small file
/// that arrives at once and one whose body never comes.
class PlayerListsEngineTest : public ::testing::Test
{
protected:
    static constexpr int BoundMs = 20000;

    void SetUp() override
    {
        ASSERT_EQ(createFolderEngine(m_folder.path(), KEMBO_MODULE_PATH, m_engine), com::S_OK);
        m_origin.answer("/small.mp4", LoopbackServer::Reply{200, std::string(20000, 'v'), "video/mp4"});
        m_origin.answer("/tracked.mp4", LoopbackServer::Reply{200, std::string(12000, 't'), "video/mp4"});
        m_origin.answer("/other.flv", LoopbackServer::Reply{200, std::string(10000, 'f'), "video/x-flv"});
        LoopbackServer::Reply silent{200, std::string(20000, 's'), "video/x-flv"};
        silent.stall = true;
        m_origin.answer("/silent.flv", silent);
        m_origin.answer("/refused.mp4", LoopbackServer::Reply{403, "no", "text/html"});
    }
    void TearDown() override
    {
        if (m_engine.get())
            m_engine->StopAll();
        m_engine = {};
        com::CoUninitialize();
    }

    std::string media(const char* name) const { return m_origin.root() + name; }
    EngineCalls calls() const { return EngineCalls(m_engine.get()); }
    DirectPlayRule direct() const { return DirectPlayRule(PrivateHosts::rule(m_folder.path())); }

    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    bool listed(const std::string& url) const
    {
        const auto jobs = calls().list();
        return std::find(jobs.begin(), jobs.end(), url) != jobs.end();
    }

    bool complete(const std::string& url) const
    {
        const auto info = calls().info(url);
        return info && info->status == "COMPLETE";
    }

    TempFolder m_folder;
    LoopbackServer m_origin;
    RecentText m_recent;
    com::ComPtr<shared::Idownload> m_engine;
};

} // namespace

TEST_F(PlayerListsEngineTest, BufferingHandsTheLocalStreamOnceTheBytesAreThere)
{
    PlayBuffering buffering(calls(), media("small.mp4"), direct());
    PlayBuffering::Step step = buffering.start();
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] {
        if (step == PlayBuffering::Step::Waiting)
        {
            const auto elapsed = std::chrono::steady_clock::now() - begun;
            step = buffering.check(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        return step != PlayBuffering::Step::Waiting;
    }));
    ASSERT_EQ(step, PlayBuffering::Step::PlayLocal);
    EXPECT_EQ(buffering.urlToPlay(), calls().localUrl(media("small.mp4")));
    EXPECT_EQ(buffering.urlToPlay().rfind("http://localhost:", 0), 0u) << buffering.urlToPlay();
    EXPECT_EQ(buffering.urlToPlay().substr(buffering.urlToPlay().size() - 4), ".mp4");
    EXPECT_GE(calls().info(media("small.mp4"))->downloaded, PlayBuffering::EnoughBytes);
}

TEST_F(PlayerListsEngineTest, AnOriginThatSendsNothingIsStoppedAndPlayedDirectlyAfterTheWholeWait)
{
    const std::string url = media("silent.flv");
    PlayBuffering buffering(calls(), url, direct());
    EXPECT_EQ(buffering.start(), PlayBuffering::Step::Waiting);
    for (int elapsed = PlayBuffering::CheckEveryMs; elapsed < PlayBuffering::TotalWaitMs;
         elapsed += PlayBuffering::CheckEveryMs * 7)
        EXPECT_EQ(buffering.check(elapsed), PlayBuffering::Step::Waiting) << elapsed;
    EXPECT_EQ(calls().info(url)->status, "START");
    EXPECT_EQ(buffering.check(PlayBuffering::TotalWaitMs), PlayBuffering::Step::PlayDirect);
    EXPECT_EQ(buffering.urlToPlay(), url);
    EXPECT_EQ(calls().info(url)->status, "STOP");
    EXPECT_EQ(calls().info(url)->downloaded, 0u);
}

TEST_F(PlayerListsEngineTest, AFailedJobIsPlayedDirectlyAtOnceWithTheEnginesWord)
{
    const std::string url = media("refused.mp4");
    PlayBuffering buffering(calls(), url, direct());
    PlayBuffering::Step step = buffering.start();
    // Checked as the panel checks, but without the clock running out: the
    // failure ends the wait, not the time.
    ASSERT_TRUE(waitFor([&] {
        if (step == PlayBuffering::Step::Waiting)
            step = buffering.check(PlayBuffering::CheckEveryMs);
        return step != PlayBuffering::Step::Waiting;
    }));
    EXPECT_EQ(step, PlayBuffering::Step::PlayDirect);
    EXPECT_EQ(buffering.urlToPlay(), url);
    EXPECT_EQ(calls().info(url)->status, "FAILED");
    EXPECT_NE(buffering.engineError().find("Forbidden"), std::string::npos) << buffering.engineError();
}

// The player gets the address itself only when the engine's target rule
// allows it: without the allow-list entry the loopback origin is refused.
TEST_F(PlayerListsEngineTest, AnOriginThatSendsNothingIsNotPlayedDirectlyWhenTheRuleRefusesIt)
{
    const std::string url = media("silent.flv");
    PlayBuffering buffering(calls(), url, DirectPlayRule(platform::TargetRule()));
    EXPECT_EQ(buffering.start(), PlayBuffering::Step::Waiting);
    EXPECT_EQ(buffering.check(PlayBuffering::TotalWaitMs), PlayBuffering::Step::Refused);
    EXPECT_EQ(buffering.refusal(), "Refused: 127.0.0.1 is a private address; add it to PrivateHostsAllowed to allow it");
    EXPECT_EQ(buffering.check(PlayBuffering::TotalWaitMs + 100), PlayBuffering::Step::Refused);
    EXPECT_EQ(calls().info(url)->status, "STOP");
}

TEST_F(PlayerListsEngineTest, AnAddressTheEngineRefusesPlaysDirectlyAtOnce)
{
    const std::string path = m_folder.path() + "clip.flv";
    ASSERT_TRUE(AtomicFile::write(path, "x"));
    PlayBuffering buffering(calls(), path, direct());
    EXPECT_EQ(buffering.start(), PlayBuffering::Step::PlayDirect);
    EXPECT_EQ(buffering.urlToPlay(), path);
    EXPECT_FALSE(listed(path));
}

TEST_F(PlayerListsEngineTest, ProgressForEveryJobAndEachCompletionEntryAnnouncedOnce)
{
    ListDocuments lists(m_folder.path(), m_recent);
    DownloadTracker tracker(calls(), lists);
    VideoLists videos(lists, calls(), tracker);
    const std::string url = media("tracked.mp4");
    EXPECT_EQ(videos.addToDownloadList({url, "小片", "", "[mp4]"}), VideoLists::Outcome::Nothing) << "no videoid";
    EXPECT_FALSE(listed(url));

    // Twice: one record, two entries, two announcements one tick apart.
    ASSERT_EQ(videos.addToDownloadList({url, "小片", "7", "[mp4]"}), VideoLists::Outcome::Added);
    ASSERT_EQ(videos.addToDownloadList({url, "小片", "7", "[mp4]"}), VideoLists::Outcome::Added);
    EXPECT_EQ(tracker.completions(), (std::vector<std::string>{url, url}));
    EXPECT_TRUE(ListDocuments::listContains(m_folder.path() + ListDocuments::PlayList, "videoid", "7"));
    EXPECT_EQ(lists.lookupRecent(url).videoid, "7");
    // A job the lists do not know, finished too: reported, never announced.
    ASSERT_TRUE(calls().start(media("other.flv")));
    ASSERT_TRUE(waitFor([&] { return complete(url) && complete(media("other.flv")); }));

    // While announcing is off, nothing is announced and nothing forgotten.
    DownloadTracker::Step step = tracker.step(false);
    EXPECT_TRUE(step.finished.empty());
    EXPECT_EQ(tracker.completions().size(), 2u);
    std::multiset<std::pair<std::string, int>> percents;
    for (const auto& progress : step.progress)
        percents.insert({progress.videoid, progress.percent});
    EXPECT_EQ(percents.count({"7", 100}), 1u);
    EXPECT_GE(percents.count({"", 100}), 1u) << "the job without a record is reported with an empty id";

    const std::string dataPath = calls().info(url)->dataPath;
    for (int tick = 0; tick < 2; ++tick)
    {
        step = tracker.step(true);
        ASSERT_EQ(step.finished.size(), 1u) << tick;
        EXPECT_EQ(step.finished[0].title, "小片");
        EXPECT_EQ(step.finished[0].videoid, "7");
        EXPECT_EQ(step.finished[0].dataPath, dataPath);
    }
    EXPECT_TRUE(tracker.step(true).finished.empty());
    EXPECT_TRUE(tracker.completions().empty());

    // Forgetting takes the first equal entry only.
    tracker.remember(url);
    tracker.remember(url);
    EXPECT_TRUE(tracker.forget(url));
    EXPECT_EQ(tracker.completions().size(), 1u);
    tracker.forgetAll();
    EXPECT_FALSE(tracker.forget(url));
}

TEST_F(PlayerListsEngineTest, RecentListRefilledFromTheDownloadList)
{
    ListDocuments lists(m_folder.path(), m_recent);
    lists.insertVideoRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, media("a.flv"), "甲", "1", "[flv]");
    lists.insertVideoRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, media("b.mp4"), "乙", "2", "[mp4]");
    DownloadTracker tracker(calls(), lists);
    const auto jobsBefore = calls().list();
    VideoLists(lists, calls(), tracker).refillRecent();
    EXPECT_EQ(lists.lookupRecent(media("a.flv")).title, "甲");
    EXPECT_EQ(lists.lookupRecent(media("b.mp4")).videoid, "2");
    EXPECT_EQ(lists.lookupRecent(media("b.mp4")).urlCount, 2);
    EXPECT_EQ(calls().list(), jobsBefore) << "refilling starts nothing";
}

TEST_F(PlayerListsEngineTest, SaveAsOnlyForFinishedDownloads)
{
    EXPECT_EQ(SaveAsPlan(calls(), media("small.mp4")).verdict(), SaveAsPlan::Verdict::NotFinished) << "no job";
    ASSERT_TRUE(calls().start(media("silent.flv")));
    EXPECT_EQ(SaveAsPlan(calls(), media("silent.flv")).verdict(), SaveAsPlan::Verdict::NotFinished) << "running";

    ASSERT_TRUE(calls().start(media("small.mp4")));
    ASSERT_TRUE(waitFor([&] { return complete(media("small.mp4")); }));
    const SaveAsPlan plan(calls(), media("small.mp4"));
    ASSERT_EQ(plan.verdict(), SaveAsPlan::Verdict::Ready);
    EXPECT_EQ(plan.extension(), ".mp4");
    EXPECT_EQ(plan.proposedName(m_folder.path() + "docs", "小片"), m_folder.path() + "docs/小片.mp4");
    const std::string target = m_folder.path() + "saved.mp4";
    ASSERT_TRUE(SaveAsPlan::copyWithoutOverwrite(plan.dataPath(), target));
    EXPECT_EQ(std::filesystem::file_size(target), 20000u);
}
