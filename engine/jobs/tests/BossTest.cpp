#include "jobs/Boss.h"
#include "jobs/DataFolderLock.h"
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
#include <optional>
#include <set>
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

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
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

// The data folder is the user's choice: beside the downloads it may hold the
// user's own files, folders and links, which ClearAll never touches.
TEST_F(BossTest, ClearAllDeletesOnlyTheEnginesFilesByFullPathAndKeepsWorkingDirectory)
{
    writeSettings();
    origin.setResource("/a.flv", multiConnection(2000000, 50000));
    const fs::path elsewhere = folder + "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "note.txt") << "keep";
    const std::string outsideName = DataName::of("http://origin.invalid/outside.flv");
    std::ofstream(elsewhere / outsideName) << "outside";
    WorkingDirectory cwd(elsewhere);

    Boss boss(folder, EngineSettings::instance());
    const std::string a = origin.url("/a.flv");
    ASSERT_TRUE(boss.start(a));
    ASSERT_TRUE(boss.add(origin.url("/b.flv")));
    ASSERT_TRUE(eventually([&] { return available(boss, a) > 0; }));
    const std::string finished = DataName::of("http://origin.invalid/finished.mp4");
    std::ofstream(dataFolder() + finished) << "engine";
    std::ofstream(dataFolder() + finished + ".log") << "engine";
    const std::vector<std::string> users = {
        "notes.txt", ".bashrc", "photo.jpg", "noextension",
        // Near misses of the engine's names.
        "0123456789ABCDEF0123456789ABCDEF.flv", "0123456789abcdef0123456789abcdef.flv.bak",
        "0123456789abcdef0123456789abcde.flv", "0123456789abcdef0123456789abcdef.flv.log.log"};
    for (const std::string& name : users)
        std::ofstream(dataFolder() + name) << "user";
    fs::create_directories(dataFolder() + "sub");
    std::ofstream(dataFolder() + "sub/inner") << "data";
    // Named like a download, inside and pointing outside: only links.
    fs::create_directories(dataFolder() + DataName::of("http://origin.invalid/folder.flv"));
    const std::string link = DataName::of("http://origin.invalid/link.flv");
    fs::create_symlink(elsewhere / outsideName, dataFolder() + link);
    fs::create_symlink(elsewhere / outsideName, dataFolder() + finished.substr(0, 32) + ".mp3.log");

    boss.clearAll();
    EXPECT_EQ(boss.list(), "");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dataFolder()))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected(users.begin(), users.end());
    expected.insert({"sub", DataName::of("http://origin.invalid/folder.flv"), link, finished.substr(0, 32) + ".mp3.log",
                     ".lock"});
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(dataFolder() + "sub/inner"));
    EXPECT_EQ(readFile(elsewhere / outsideName), "outside");
    EXPECT_EQ(fs::current_path(), elsewhere);
    EXPECT_TRUE(fs::exists(elsewhere / "note.txt"));
}

// One engine per data folder: a second one, in this process or another
// (flock holds per open file), does not start while the first runs.
TEST_F(BossTest, ASecondEngineOnTheDataFolderDoesNotStart)
{
    writeSettings();
    std::optional<Boss> first;
    first.emplace(folder, EngineSettings::instance());
    try {
        Boss second(folder, EngineSettings::instance());
        ADD_FAILURE() << "a second engine started on " << dataFolder();
    } catch (const DataFolderInUseException& error) {
        EXPECT_EQ(error.message(), "the data folder " + dataFolder() + " is in use by another Kembo engine");
    }
    // The first is untouched by the attempt; once it is gone the folder is free.
    ASSERT_TRUE(first->add(origin.url("/kept.flv")));
    first.reset();
    Boss next(folder, EngineSettings::instance());
    EXPECT_EQ(next.list(), "");
}

// A copy as a finished single-connection run leaves it (or, with fewer
// bytes, an unfinished one), last changed `age` ago.
void seedCopy(const std::string& data, const std::string& url, std::uint64_t stored, std::uint64_t total,
              std::chrono::hours age)
{
    const std::string path = data + DataName::of(url);
    std::ofstream(path, std::ios::binary) << std::string(stored, 'x');
    std::ofstream(path + ".log") << url << " " << url << " " << total << " 0 \n";
    const auto when = fs::file_time_type::clock::now() - age;
    fs::last_write_time(path, when);
    fs::last_write_time(path + ".log", when);
}

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t Bound = 1024 * KiB; // MaxUsingDiskSpace=1

// Answers without an end or with a length past the bound fail with text,
// the first at the bound, the second before a byte is stored; the user's
// files in the folder (far more than the bound) neither count nor change.
TEST_F(BossTest, EndlessAndHugeAnswersEndAtTheDiskBound)
{
    writeSettings({{"MaxUsingDiskSpace", "1"}});
    fs::create_directories(dataFolder());
    std::ofstream(dataFolder() + "notes.txt") << std::string(3 * Bound, 'u');
    const std::string oldCopy = "http://origin.invalid/old.flv";
    seedCopy(dataFolder(), oldCopy, 100 * KiB, 100 * KiB, std::chrono::hours(5));
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(eventually([&] { return boss.list() == oldCopy + "\n"; }));

    OriginResource huge = multiConnection(std::uint64_t(1) << 40);
    OriginResource endless = singleConnection(std::uint64_t(1) << 40);
    endless.chunked = true;
    endless.sendLength = false;
    const auto urls = serve({{"/huge.flv", huge}, {"/endless.flv", endless}});
    struct Case
    {
        std::string url;
        std::string error;
        bool oldCopyKept;
    };
    // The huge file alone is past the bound: nothing is made room for. The
    // endless one takes the old copy's room before it reaches the bound.
    const Case cases[] = {
        {urls[0], "The file is 1048576 MB, more than the data folder's bound of 1 MB (MaxUsingDiskSpace)", true},
        {urls[1], "The answer went past the data folder's bound of 1 MB (MaxUsingDiskSpace) at byte ", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(boss.start(c.url));
        ASSERT_TRUE(eventually([&] { return status(boss, c.url) == "FAILED"; })) << boss.info(c.url);
        boss.wait(c.url);
        const Info info = parseInfo(boss.info(c.url));
        EXPECT_NE(info.error.find(c.error), std::string::npos) << info.error;
        EXPECT_LE(fs::file_size(info.path), Bound) << c.url;
        EXPECT_EQ(fs::exists(dataFolder() + DataName::of(oldCopy)), c.oldCopyKept) << c.url;
    }
    EXPECT_EQ(fs::file_size(parseInfo(boss.info(urls[0])).path), 0u);
    EXPECT_GT(fs::file_size(parseInfo(boss.info(urls[1])).path), Bound - 64 * KiB);
    EXPECT_EQ(origin.requestCount("/huge.flv"), 1u);
    EXPECT_EQ(fs::file_size(dataFolder() + "notes.txt"), 3 * Bound);
    EXPECT_TRUE(eventually([&] { return boss.list().find(oldCopy) == std::string::npos; })) << boss.list();
}

// Room is made from the oldest complete copies first, as much as needed;
// a copy being read and an unfinished one stay.
TEST_F(BossTest, EvictsTheOldestCompleteCopiesNobodyReads)
{
    writeSettings({{"MaxUsingDiskSpace", "1"}});
    fs::create_directories(dataFolder());
    const std::string read = "http://origin.invalid/read.flv";      // oldest, being read
    const std::string oldest = "http://origin.invalid/oldest.flv";  // goes
    const std::string newer = "http://origin.invalid/newer.flv";    // stays: room enough without it
    const std::string partial = "http://origin.invalid/partial.flv";
    seedCopy(dataFolder(), read, 300 * KiB, 300 * KiB, std::chrono::hours(9));
    seedCopy(dataFolder(), oldest, 200 * KiB, 200 * KiB, std::chrono::hours(8));
    seedCopy(dataFolder(), newer, 200 * KiB, 200 * KiB, std::chrono::hours(2));
    seedCopy(dataFolder(), partial, 100 * KiB, 600 * KiB, std::chrono::hours(10));
    std::ofstream(dataFolder() + "photo.jpg") << std::string(2 * Bound, 'p');
    Boss boss(folder, EngineSettings::instance());
    ASSERT_TRUE(eventually([&] { return boss.list().size() > 4 * read.size(); })) << boss.list();
    std::shared_ptr<Job> reader = boss.findJob(read);
    ASSERT_TRUE(reader && reader->isComplete());
    ASSERT_TRUE(reader->beginReading());

    // 800 KiB held; 400 more need one copy's room.
    const auto urls = serve({{"/new.flv", singleConnection(400 * KiB)}});
    ASSERT_TRUE(boss.start(urls[0]));
    EXPECT_TRUE(downloaded(boss, "/new.flv"));
    EXPECT_TRUE(eventually([&] { return boss.list().find(oldest) == std::string::npos; })) << boss.list();
    EXPECT_FALSE(fs::exists(dataFolder() + DataName::of(oldest)));
    EXPECT_FALSE(fs::exists(dataFolder() + DataName::of(oldest) + ".log"));
    for (const std::string& kept : {read, newer, partial}) {
        EXPECT_NE(boss.list().find(kept), std::string::npos) << kept;
        EXPECT_TRUE(fs::exists(dataFolder() + DataName::of(kept))) << kept;
    }
    EXPECT_TRUE(boss.findJob(read)->isComplete());
    EXPECT_EQ(fs::file_size(dataFolder() + "photo.jpg"), 2 * Bound);
    reader->endReading();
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
