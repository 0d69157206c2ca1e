#include "jobs/Boss.h"
#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/Job.h"
#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace kembo::engine {
namespace {

namespace fs = std::filesystem;
using test::OriginResource;
using test::TestOrigin;

struct Info
{
    std::string path, available, total, status, speed, error;
};

Info parseInfo(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\n')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    EXPECT_EQ(fields.size(), 6u) << text;
    fields.resize(6);
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

OriginResource singleConnection(std::uint64_t size, std::uint64_t bytesPerSecond = 0)
{
    OriginResource r;
    r.size = size;
    r.acceptRanges = OriginResource::AcceptRanges::None;
    r.bytesPerSecond = bytesPerSecond;
    return r;
}

OriginResource multiConnection(std::uint64_t size, std::uint64_t bytesPerSecond = 0)
{
    OriginResource r = singleConnection(size, bytesPerSecond);
    r.acceptRanges = OriginResource::AcceptRanges::Bytes;
    return r;
}

// A download that lasts until the test speeds it up.
OriginResource slow()
{
    return singleConnection(1000000, 20000);
}

// Waits on a condition with a generous limit; true when it came to hold.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class BossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/kembo-boss-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = std::string(name) + "/";
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Every key is written, since the settings record is process-wide and
    // keeps earlier values for missing keys.
    void writeSettings(const std::map<std::string, std::string>& changes = {})
    {
        std::map<std::string, std::string> keys = {
            {"MaxConcurrentJob", "2"}, {"MaxThreadPerJob", "3"}, {"BufferSize", "8192"},
            {"Timeout", "60"},         {"MaxTryPerConnection", "3"}, {"P2P", "0"},
        };
        for (const auto& [key, value] : changes)
            keys[key] = value;
        std::ofstream file(folder + "Kembo.ini");
        file << "[Download]\n";
        for (const auto& [key, value] : keys)
            file << key << "=" << value << "\n";
        file << kembo::test::LoopbackHosts::iniLine();
    }

    std::string dataFolder() const { return folder + "data/"; }

    static std::string status(Boss& boss, const std::string& url) { return parseInfo(boss.info(url)).status; }

    static bool running(Boss& boss, const std::string& url)
    {
        std::shared_ptr<Job> job = boss.findJob(url);
        return job && job->isRunning();
    }

    static std::uint64_t available(Boss& boss, const std::string& url)
    {
        return std::stoull(parseInfo(boss.info(url)).available);
    }

    // Registers the resources; their URLs in the same order.
    std::vector<std::string> serve(const std::vector<std::pair<std::string, OriginResource>>& resources)
    {
        std::vector<std::string> urls;
        for (const auto& [path, resource] : resources) {
            origin.setResource(path, resource);
            urls.push_back(origin.url(path));
        }
        return urls;
    }

    void speedUp(const std::string& path)
    {
        OriginResource r = origin.resource(path);
        r.bytesPerSecond = 0;
        origin.setResource(path, r);
    }

    ::testing::AssertionResult downloaded(Boss& boss, const std::string& path)
    {
        const std::string url = origin.url(path);
        if (!eventually([&] { return status(boss, url) == "COMPLETE"; }))
            return ::testing::AssertionFailure() << url << " not complete: " << boss.info(url);
        return TestOrigin::fileMatches(parseInfo(boss.info(url)).path, origin.resource(path).size);
    }

    TestOrigin origin;
    std::string folder;
};

TEST_F(BossTest, CreatesSettingsFileWithDataFolder)
{
    {
        Boss boss(folder, EngineSettings::instance());
        EXPECT_GE(boss.streamPort(), 8000);
    }
    std::ifstream file(folder + "Kembo.ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Data=" + dataFolder()), std::string::npos) << text.str();
    EXPECT_TRUE(fs::is_directory(dataFolder()));
}

TEST_F(BossTest, ListAddAndRefusedUrls)
{
    writeSettings();
    Boss boss(folder, EngineSettings::instance());
    EXPECT_EQ(boss.list(), "");
    const std::string a = origin.url("/a.flv");
    const std::string b = origin.url("/b.flv");
    EXPECT_TRUE(boss.add(a));
    EXPECT_TRUE(boss.add(b));
    EXPECT_TRUE(boss.add(a));
    EXPECT_EQ(boss.list(), a + "\n" + b + "\n");
    for (const std::string refused : {"", "ftp://127.0.0.1/x.flv", "127.0.0.1/x.flv", "http://[::1/x.flv",
                                      "mailto:someone@127.0.0.1"}) {
        EXPECT_FALSE(boss.add(refused)) << refused;
        EXPECT_FALSE(boss.start(refused)) << refused;
        EXPECT_FALSE(boss.play(refused)) << refused;
    }
    EXPECT_EQ(boss.list(), a + "\n" + b + "\n");
    boss.remove(a);
    boss.remove("http://127.0.0.1/unknown.flv");
    EXPECT_EQ(boss.list(), b + "\n");
}

TEST_F(BossTest, InfoOfUnknownKeyReportsTemporaryJob)
{
    writeSettings();
    Boss boss(folder, EngineSettings::instance());
    const std::string url = origin.url("/never.flv");
    EXPECT_EQ(boss.info(url), dataFolder() + DataName::of(url) + "\n0\n0\nWAIT\n0\n");

    const Info noDot = parseInfo(boss.info("http://localhost/nodot"));
    EXPECT_EQ(noDot.status, "FAILED");
    EXPECT_NE(noDot.error.find("Not a valid stream URI"), std::string::npos) << noDot.error;
    EXPECT_EQ(boss.list(), "");
}

TEST_F(BossTest, InfoReportsLengthsAbove4GiB)
{
    writeSettings();
    const std::uint64_t size = 5ULL << 30;
    origin.setResource("/big.flv", multiConnection(size, 50000));
    Boss boss(folder, EngineSettings::instance());
    const std::string url = origin.url("/big.flv");
    ASSERT_TRUE(boss.start(url));
    ASSERT_TRUE(eventually([&] { return parseInfo(boss.info(url)).total == "5368709120"; })) << boss.info(url);
    EXPECT_EQ(status(boss, url), "START");
}

TEST_F(BossTest, LocalUrlByUrlAndByDataName)
{
    writeSettings();
    Boss boss(folder, EngineSettings::instance());
    const std::string url = origin.url("/clip.mp4");
    ASSERT_TRUE(boss.add(url));
    const std::string expected =
        "http://localhost:" + std::to_string(boss.streamPort()) + "/" + DataName::of(url);
    EXPECT_EQ(boss.localUrl(url), expected);
    EXPECT_EQ(boss.localUrl(DataName::of(url)), expected);
    EXPECT_EQ(boss.localUrl(origin.url("/other.mp4")), "");
    EXPECT_EQ(boss.findJob(DataName::of(url)), boss.findJob(url));
}

TEST_F(BossTest, StartRuleKeepsThirdJobWaitingUntilOneEnds)
{
    writeSettings({{"MaxConcurrentJob", "2"}});
    const auto urls = serve({{"/a.flv", slow()}, {"/b.flv", slow()}, {"/c.flv", singleConnection(300000)}});
    const std::string &a = urls[0], &b = urls[1], &c = urls[2];
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(boss.start(a));
    ASSERT_TRUE(boss.start(b));
    ASSERT_TRUE(boss.start(c));
    EXPECT_EQ(status(boss, a), "START");
    EXPECT_EQ(status(boss, b), "START");
    EXPECT_EQ(status(boss, c), "WAIT");
    EXPECT_FALSE(running(boss, c));
    EXPECT_EQ(origin.requestCount("/c.flv"), 0u);

    speedUp("/a.flv");
    EXPECT_TRUE(downloaded(boss, "/a.flv"));
    EXPECT_TRUE(downloaded(boss, "/c.flv"));
    EXPECT_EQ(status(boss, b), "START");
}

TEST_F(BossTest, HeldJobIsNeverStartedAutomatically)
{
    writeSettings({{"MaxConcurrentJob", "1"}});
    const auto urls = serve({{"/a.flv", slow()}, {"/b.flv", singleConnection(200000)}});
    const std::string &a = urls[0], &b = urls[1];
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(boss.add(b));
    ASSERT_TRUE(boss.start(a));
    EXPECT_EQ(status(boss, b), "WAIT");
    boss.stop(a);
    EXPECT_EQ(status(boss, a), "STOP");
    // The end of a's run lets the monitor start b, but never a.
    EXPECT_TRUE(downloaded(boss, "/b.flv"));
    boss.startAll();
    EXPECT_FALSE(running(boss, a));
    EXPECT_EQ(status(boss, a), "STOP");

    ASSERT_TRUE(boss.start(a));
    EXPECT_EQ(status(boss, a), "START");
    speedUp("/a.flv");
    EXPECT_TRUE(downloaded(boss, "/a.flv"));
}

TEST_F(BossTest, PlayedJobRunsAloneAndOthersStartWhenItEnds)
{
    writeSettings({{"MaxConcurrentJob", "2"}});
    const auto urls = serve({{"/a.flv", slow()}, {"/b.flv", slow()}, {"/d.flv", singleConnection(200000)}});
    const std::string &a = urls[0], &b = urls[1], &d = urls[2];
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(boss.start(a));
    ASSERT_TRUE(boss.play(b));
    EXPECT_TRUE(boss.play(b));
    EXPECT_EQ(status(boss, b), "START");
    EXPECT_TRUE(eventually([&] { return !running(boss, a); }));
    EXPECT_EQ(status(boss, a), "WAIT"); // stopped, but not held

    EXPECT_TRUE(boss.start(d));
    EXPECT_FALSE(running(boss, d));
    EXPECT_EQ(origin.requestCount("/d.flv"), 0u);

    speedUp("/b.flv");
    EXPECT_TRUE(downloaded(boss, "/b.flv"));
    EXPECT_TRUE(downloaded(boss, "/d.flv"));
    EXPECT_TRUE(eventually([&] { return running(boss, a); }));
    speedUp("/a.flv");
    EXPECT_TRUE(downloaded(boss, "/a.flv"));
}

TEST_F(BossTest, PlayingAnotherJobHoldsTheReplacedOne)
{
    writeSettings({{"MaxConcurrentJob", "2"}});
    const auto urls = serve({{"/a.flv", slow()}, {"/b.flv", slow()}});
    const std::string &a = urls[0], &b = urls[1];
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(boss.play(a));
    ASSERT_TRUE(boss.play(b));
    EXPECT_EQ(status(boss, a), "STOP");
    EXPECT_EQ(status(boss, b), "START");
    EXPECT_TRUE(eventually([&] { return !running(boss, a); }));

    boss.stopAll();
    EXPECT_EQ(status(boss, b), "STOP");
    EXPECT_TRUE(eventually([&] { return !running(boss, b); }));
    boss.startAll();
    EXPECT_FALSE(running(boss, a));
    EXPECT_FALSE(running(boss, b));
}

TEST_F(BossTest, WaitReturnsWhenRunHasEndedAndMonitorGoesOn)
{
    writeSettings();
    origin.setResource("/a.flv", singleConnection(400000, 400000));
    origin.setResource("/b.flv", singleConnection(100000));
    Boss boss(folder, EngineSettings::instance());
    const std::string a = origin.url("/a.flv");
    ASSERT_TRUE(boss.start(a));
    boss.wait(a);
    EXPECT_FALSE(running(boss, a));
    EXPECT_EQ(status(boss, a), "COMPLETE");
    ASSERT_TRUE(boss.start(origin.url("/b.flv")));
    EXPECT_TRUE(downloaded(boss, "/b.flv"));
}

TEST_F(BossTest, StoppedJobIsRestoredByNextBossAndFinishes)
{
    writeSettings({{"MaxThreadPerJob", "3"}, {"BufferSize", "8192"}});
    const std::uint64_t size = 2000000;
    const auto urls = serve({{"/a.flv", multiConnection(size, 100000)}, {"/b.flv", singleConnection(5000)}});
    const std::string &a = urls[0], &b = urls[1];
    auto boss = std::make_unique<Boss>(folder, EngineSettings::instance());
    ASSERT_TRUE(boss->start(b));
    ASSERT_TRUE(downloaded(*boss, "/b.flv"));
    ASSERT_TRUE(boss->start(a));
    ASSERT_TRUE(eventually([&] { return origin.rangesSeen().size() >= 2 && available(*boss, a) > 0; }));
    boss->stop(a);
    ASSERT_TRUE(eventually([&] { return !running(*boss, a); }));
    boss.reset();

    boss = std::make_unique<Boss>(folder, EngineSettings::instance());
    const bool aFirst = DataName::of(a) < DataName::of(b);
    const std::string restored = aFirst ? a + "\n" + b + "\n" : b + "\n" + a + "\n";
    ASSERT_TRUE(eventually([&] { return boss->list() == restored; })) << boss->list();
    EXPECT_EQ(status(*boss, a), "STOP");
    EXPECT_EQ(status(*boss, b), "COMPLETE");
    speedUp("/a.flv");
    ASSERT_TRUE(boss->start(a));
    EXPECT_TRUE(downloaded(*boss, "/a.flv"));
}

// Restores the working directory however the test ends.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const fs::path& path) : _previous(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectory() { fs::current_path(_previous); }

private:
    fs::path _previous;
};

TEST_F(BossTest, ClearAllDeletesDataFilesByFullPathAndKeepsWorkingDirectory)
{
    writeSettings();
    origin.setResource("/a.flv", multiConnection(2000000, 50000));
    const fs::path elsewhere = folder + "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "note.txt") << "keep";
    WorkingDirectory cwd(elsewhere);

    Boss boss(folder, EngineSettings::instance());
    const std::string a = origin.url("/a.flv");
    ASSERT_TRUE(boss.start(a));
    ASSERT_TRUE(boss.add(origin.url("/b.flv")));
    ASSERT_TRUE(eventually([&] { return available(boss, a) > 0; }));
    std::ofstream(dataFolder() + "note.txt") << "data";
    std::ofstream(dataFolder() + "noextension") << "data";
    fs::create_directories(dataFolder() + "sub");
    std::ofstream(dataFolder() + "sub/inner") << "data";

    boss.clearAll();
    EXPECT_EQ(boss.list(), "");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dataFolder()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::exists(dataFolder() + "sub/inner"));
    EXPECT_EQ(fs::current_path(), elsewhere);
    EXPECT_TRUE(fs::exists(elsewhere / "note.txt"));
}

TEST_F(BossTest, RemovingJobEndsItsWaitingStreamResponse)
{
    writeSettings();
    origin.setResource("/a.flv", singleConnection(5000000, 20000));
    Boss boss(folder, EngineSettings::instance());
    const std::string a = origin.url("/a.flv");
    ASSERT_TRUE(boss.start(a));
    ASSERT_TRUE(eventually([&] { return available(boss, a) > 8192; }));

    std::atomic<bool> ended = false;
    std::atomic<std::uint64_t> received = 0;
    std::thread player([&] {
        try {
            Poco::Net::HTTPClientSession session("127.0.0.1", boss.streamPort());
            session.setTimeout(Poco::Timespan(120, 0));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/" + DataName::of(a),
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            session.sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::istream& body = session.receiveResponse(response);
            char buffer[4096];
            while (body.read(buffer, sizeof buffer) || body.gcount() > 0)
                received += static_cast<std::uint64_t>(body.gcount());
        } catch (const Poco::Exception&) {
            // A cut-off response ends the read just as well.
        }
        ended = true;
    });
    EXPECT_TRUE(eventually([&] { return received > 0; }));
    boss.remove(a);
    EXPECT_TRUE(eventually([&] { return ended.load(); }));
    player.join();
    EXPECT_LT(received, 5000000u);
}

} // namespace
} // namespace kembo::engine
