// Hostile conditions for a whole engine run by kembo-get: the process killed
// at random moments, origins that drop, fail, stall or change the file, a
// data folder that runs out of space. Whatever happens, a job never reports
// COMPLETE with wrong bytes, and every byte its state file claims is right.

#include "faults/EngineRunTest.h"
#include "support/NginxOrigin.h"
#include "faults/StoredState.h"
#include "peers/EngineHome.h"

#include "support/ChildProcess.h"
#include "support/TestOrigin.h"

#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace kembo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FaultInjectionTest : public EngineRunTest
{
};

TEST_F(FaultInjectionTest, KilledEngineResumesFromItsStateFileEveryTime)
{
    constexpr std::uint64_t Size = 8 * MiB;
    constexpr int Kills = 20;
    TestOrigin origin;
    OriginResource throttled;
    throttled.size = Size;
    throttled.bytesPerSecond = 128 * KiB;
    origin.setDefault(throttled);
    const std::string url = origin.url("/killed.flv");
    const EngineHome engine = home({{"BufferSize", "16384"}, {"MaxThreadPerJob", "4"}, {"Timeout", "5"}});
    const std::string data = engine.dataPath(url).string();
    const std::string statePath = data + ".log";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> extraMilliseconds(0, 250);

    std::uint64_t stored = 0;
    for (int kill = 0; kill < Kills; ++kill)
    {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        auto run = start(engine, url);
        // Each run must add to what the last one left before it dies.
        std::optional<StoredState> state;
        ASSERT_TRUE(eventually([&] {
            state = StoredState::read(statePath);
            return state && state->presentBytes() > stored;
        })) << "no progress beyond " << stored << " bytes; " << run->errors();
        std::this_thread::sleep_for(std::chrono::milliseconds(extraMilliseconds(random)));
        ASSERT_TRUE(run->running()) << "the job ended before kill " << kill + 1 << ": " << run->errors();
        run->kill();

        ASSERT_TRUE(eventually([&] { return (state = StoredState::read(statePath)).has_value(); }, 5s))
            << "state file unreadable after SIGKILL";
        EXPECT_TRUE(state->multiple);
        EXPECT_EQ(state->total, Size);
        EXPECT_GE(state->presentBytes(), stored) << "stored bytes were lost";
        EXPECT_TRUE(state->claimsHold(data));
        stored = state->presentBytes();
    }
    EXPECT_LT(stored, Size) << "the download must still be under way at the last kill";

    throttled.bytesPerSecond = 0;
    origin.setDefault(throttled);
    const auto [code, errors] = runToEnd(engine, url);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_TRUE(TestOrigin::fileMatches(data, Size));
    const std::size_t wholeFileRequests = origin.requestCount() - origin.rangesSeen().size();
    EXPECT_EQ(wholeFileRequests, 1u) << "every restart must resume by ranges, never fetch from zero again";
}

struct HostileCase
{
    const char* name;
    OriginResource resource;
    std::map<std::string, std::string> settings;
    bool completes; ///< false: the origin leaves no way to the right file
};

void PrintTo(const HostileCase& hostile, std::ostream* out)
{
    *out << hostile.name;
}

std::vector<HostileCase> hostileCases()
{
    OriginResource base;
    base.size = 3 * MiB;
    OriginResource dropping = base;
    dropping.dropAfter = 300 * KiB;
    OriginResource failing = base;
    failing.failEvery = 3;
    OriginResource stalling = base;
    stalling.stallAfter = 400 * KiB;
    return {
        {"DropsEveryFewHundredKiB", dropping, {}, true},
        {"Answers500NowAndThen", failing, {}, true},
        {"StallsPastTheTimeout", stalling, {{"Timeout", "1"}}, true},
    };
}

class HostileOriginTest : public FaultInjectionTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileOriginTest, CompletesWithTheRightBytesOrFailsWithAReason)
{
    const HostileCase& hostile = GetParam();
    TestOrigin origin;
    origin.setDefault(hostile.resource);
    const std::string url = origin.url("/hostile.flv");
    auto settings = hostile.settings;
    settings.emplace("BufferSize", "16384");
    settings.emplace("MaxThreadPerJob", "4");
    const EngineHome engine = home(settings);
    const auto [code, errors] = runToEnd(engine, url);
    expectSoundOutcome(engine, url, hostile.resource.size, code, errors);
    EXPECT_EQ(code == 0, hostile.completes) << errors;
}

INSTANTIATE_TEST_SUITE_P(Origins, HostileOriginTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultInjectionTest, FileThatShrinksMidwayIsNeverReportedComplete)
{
    constexpr std::uint64_t Size = 3 * MiB;
    TestOrigin origin;
    OriginResource original;
    original.size = Size;
    original.bytesPerSecond = 512 * KiB;
    original.dropAfter = 256 * KiB;
    origin.setDefault(original);
    const std::string url = origin.url("/shrinks.flv");
    const EngineHome engine = home({{"BufferSize", "16384"}, {"MaxThreadPerJob", "4"}, {"MaxTryPerConnection", "1"}});
    auto run = start(engine, url);
    ASSERT_TRUE(eventually([&] { return origin.requestCount() >= 1; }));
    OriginResource shorter = original;
    shorter.size = Size / 2;
    shorter.bytesPerSecond = 0;
    origin.setDefault(shorter);
    const std::optional<int> code = run->waitExit(RunLimit);
    ASSERT_TRUE(code.has_value()) << "the run did not end";
    expectSoundOutcome(engine, url, Size, *code, run->errors());
    EXPECT_EQ(*code, 1) << "a file of another length cannot be completed";
}

TEST_F(FaultInjectionTest, FullDiskFailsWithTheWriteErrorAndResumesOnceSpaceIsFree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full disk is not tested: mounting a small tmpfs needs root";
    // A mount namespace of this test process alone; each test runs in a
    // process of its own, and no thread has started yet.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "a full disk is not tested: no private mount namespace (" << std::strerror(errno) << ")";
    constexpr std::uint64_t Size = 4 * MiB;
    // One connection in multi-connection mode: the job's own connection is
    // the one that meets the full disk, and its error is the job's.
    const EngineHome engine = home({{"BufferSize", "16384"}, {"MaxThreadPerJob", "1"}});
    const fs::path dataFolder = engine.folder() / "data";
    if (::mount("tmpfs", dataFolder.c_str(), "tmpfs", 0, "size=6m") != 0)
        GTEST_SKIP() << "a full disk is not tested: no tmpfs may be mounted here (" << std::strerror(errno) << ")";
    struct Unmount
    {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dataFolder};
    const fs::path filler = dataFolder / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(MiB, 'x');
        for (int i = 0; i < 4; ++i)
            out << block;
    }
    struct statvfs space{};
    ASSERT_EQ(::statvfs(dataFolder.c_str(), &space), 0);
    ASSERT_LT(space.f_bavail * space.f_frsize, Size) << "the tmpfs must be too small for the file";

    TestOrigin origin;
    OriginResource file;
    file.size = Size;
    origin.setDefault(file);
    const std::string url = origin.url("/full.flv");
    const std::string data = engine.dataPath(url).string();

    const auto [code, errors] = runToEnd(engine, url);
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("ended FAILED: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Cannot write file: " + data), std::string::npos) << "the write-file error: " << errors;
    const auto state = StoredState::read(data + ".log");
    ASSERT_TRUE(state.has_value()) << "state file unreadable after the disk filled";
    EXPECT_TRUE(state->claimsHold(data));
    EXPECT_LT(state->presentBytes(), Size);
    const std::uint64_t storedBefore = state->presentBytes();

    fs::remove(filler);
    const auto wholeFileRequests = [&] { return origin.requestCount() - origin.rangesSeen().size(); };
    const std::size_t wholeBefore = wholeFileRequests();
    const auto [again, againErrors] = runToEnd(engine, url);
    EXPECT_EQ(again, 0) << againErrors;
    EXPECT_TRUE(TestOrigin::fileMatches(data, Size));
    if (storedBefore > 0)
    {
        EXPECT_EQ(wholeFileRequests(), wholeBefore) << "the second run resumes by ranges";
    }
}

struct ReplacedFileCase
{
    const char* name;
    std::uint64_t newSize;
};

void PrintTo(const ReplacedFileCase& replaced, std::ostream* out)
{
    *out << replaced.name;
}

class RealServerResumeTest : public FaultInjectionTest, public ::testing::WithParamInterface<ReplacedFileCase>
{
protected:
    /// Replaces the file as a deployment would (a new file renamed over the
    /// old one), with a modification time of its own: nginx derives its ETag
    /// and Last-Modified from it.
    static void publish(const fs::path& file, std::uint64_t size, std::uint32_t version)
    {
        const fs::path next = file.string() + ".new";
        std::ofstream(next, std::ios::binary) << TestOrigin::content(0, static_cast<std::size_t>(size), version);
        fs::last_write_time(next, fs::file_time_type::clock::now() - std::chrono::hours(24 * (10 - version)));
        fs::rename(next, file);
    }
};

// nginx serves a file; kembo-get is interrupted at about 40 %, the file is
// replaced, and the next run saves exactly the new file.
TEST_P(RealServerResumeTest, InterruptedDownloadOfAReplacedFileEndsWithTheNewFile)
{
    if (!NginxOrigin::installed())
        GTEST_SKIP() << "a real web server is not tested: /usr/sbin/nginx is not installed";
    constexpr std::uint64_t Size = 3 * MiB;
    NginxOrigin nginx(folder / "nginx", "256k");
    publish(nginx.file("video.flv"), Size, 0);
    ASSERT_TRUE(nginx.ready()) << "nginx did not start; see " << folder / "nginx";
    const std::string url = nginx.url("video.flv");
    const EngineHome engine = home({{"BufferSize", "16384"}, {"MaxThreadPerJob", "3"}});
    const std::string data = engine.dataPath(url).string();

    auto run = start(engine, url);
    std::optional<StoredState> state;
    ASSERT_TRUE(eventually([&] {
        state = StoredState::read(data + ".log");
        return state && state->presentBytes() >= Size * 2 / 5;
    })) << run->errors();
    run->signal(SIGINT);
    ASSERT_EQ(run->waitExit(RunLimit).value_or(-2), 130) << run->errors();
    ASSERT_LT(state->presentBytes(), Size) << "the download must still be under way when it is interrupted";

    publish(nginx.file("video.flv"), GetParam().newSize, 1);
    const auto [code, errors] = runToEnd(engine, url);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_TRUE(TestOrigin::fileMatches(data, GetParam().newSize, 1));
}

INSTANTIATE_TEST_SUITE_P(Replacements, RealServerResumeTest,
                         ::testing::Values(ReplacedFileCase{"SameLength", 3 * MiB},
                                           ReplacedFileCase{"Shorter", 1 * MiB}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run whose origin is dead fails with the origin's reason, although a
// peer named by the tracker holds a copy: nothing could check the peer's
// bytes, so it is never asked.
TEST_F(FaultInjectionTest, DeadOriginFailsWithItsReasonAndNoPeerIsAsked)
{
    if (!onlyLoopbackIsUp())
        GTEST_SKIP() << "peer discovery not tested: it broadcasts, and an interface other than loopback is up "
                        "(run inside scripts/in-private-net.sh)";
    constexpr std::uint64_t Size = 1 * MiB;
    std::uint16_t deadPort = 0;
    {
        Poco::Net::ServerSocket closed(Poco::Net::SocketAddress("127.0.0.1", 0));
        deadPort = closed.address().port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(deadPort) + "/gone.flv";
    TrackedPeer tracked(Size);
    const EngineHome engine = home({{"P2P", "1"}, {"Tracker", tracked.trackerAddress()}});

    const auto [code, errors] = runToEnd(engine, url);
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("Connection refused"), std::string::npos) << errors;
    EXPECT_EQ(tracked.peer.requestCount("/" + EngineHome::dataName(url)), 0u);
}

} // namespace
} // namespace kembo::test
