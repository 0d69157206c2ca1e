#pragma once

#include "e2e/faults/StoredState.h"
#include "e2e/peers/EngineHome.h"

#include "support/ChildProcess.h"
#include "support/TestOrigin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <ifaddrs.h>
#include <net/if.h>
#include <stdlib.h>

namespace kembo::test {

namespace fs = std::filesystem;

inline constexpr std::uint64_t KiB = 1024;
inline constexpr std::uint64_t MiB = 1024 * KiB;
inline constexpr std::chrono::seconds RunLimit{60};

inline fs::path stageFolder()
{
    if (const char* stage = std::getenv("KEMBO_STAGE_DIR"))
        return stage;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "stage";
}

// Peer discovery broadcasts; only a network of loopback alone keeps it on this machine.
inline bool onlyLoopbackIsUp()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool other = false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        other = other || ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK));
    ::freeifaddrs(list);
    return !other;
}

/// Polls `condition` every 10 ms; false when it did not hold within `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = RunLimit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// A peer holding a complete copy of `size` pattern bytes, and a tracker
/// that names it to every engine that asks.
struct TrackedPeer
{
    explicit TrackedPeer(std::uint64_t size)
    {
        OriginResource copy;
        copy.size = size;
        peer.setDefault(copy);
        OriginResource answer;
        answer.body = "1 127.0.0.1:" + std::to_string(peer.port()) + "\n";
        tracker.setDefault(answer);
    }

    /// The "Tracker" setting that finds the peer.
    std::string trackerAddress() const { return "127.0.0.1:" + std::to_string(tracker.port()); }

    TestOrigin peer;
    TestOrigin tracker;
};

/// Runs of kembo-get against the staged engine module, each in a program
/// folder under a temporary folder of the test's own (kept when the test
/// fails). Skips when kembo-get or the module is not built.
class EngineRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path stage = stageFolder();
        for (const char* file : {"kembo-get", "libkemboplus.so"})
        {
            if (!fs::exists(stage / file))
                GTEST_SKIP() << "engine runs not tested: " << (stage / file) << " is not built";
        }
        kemboGet = (stage / "kembo-get").string();
        module = (stage / "libkemboplus.so").string();
        char pattern[] = "/tmp/kembo-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        if (folder.empty())
            return;
        if (HasFailure())
            std::cerr << "engine output kept in " << folder << "\n";
        else
            fs::remove_all(folder);
    }

    /// A program folder with peer exchange off (nothing leaves loopback)
    /// unless `settings` says otherwise.
    EngineHome home(std::map<std::string, std::string> settings = {})
    {
        settings.emplace("P2P", "0");
        return EngineHome(folder / "home", settings);
    }

    /// One run of kembo-get: standard output to out.log, errors to a file of
    /// the run's own.
    std::unique_ptr<ChildProcess> start(const EngineHome& engine, const std::string& url)
    {
        ++runs;
        ChildProcess::Output output;
        output.stdoutPath = (folder / "out.log").string();
        output.stderrPath = (folder / ("err-" + std::to_string(runs) + ".log")).string();
        output.truncate = true;
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{kemboGet, "--home", engine.folder().string(), "--module", module, url}, output);
    }

    /// Runs to the end; the exit code and standard error.
    std::pair<int, std::string> runToEnd(const EngineHome& engine, const std::string& url)
    {
        auto run = start(engine, url);
        const std::optional<int> code = run->waitExit(RunLimit);
        return {code.value_or(-2), run->errors()};
    }

    /// The outcome every hostile case must have: COMPLETE with the right
    /// bytes, or FAILED with an error text, and the state file's claims right.
    void expectSoundOutcome(const EngineHome& engine, const std::string& url, std::uint64_t size, int code,
                            const std::string& errors)
    {
        const std::string data = engine.dataPath(url).string();
        ASSERT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << errors;
        if (code == 0)
        {
            EXPECT_TRUE(TestOrigin::fileMatches(data, size)) << "reported COMPLETE";
        }
        else
        {
            EXPECT_NE(errors.find("ended FAILED: "), std::string::npos) << errors;
            EXPECT_FALSE(errors.ends_with("ended FAILED: \n")) << "a failure without an error text";
        }
        if (const auto state = StoredState::read(data + ".log"); state)
        {
            EXPECT_TRUE(state->claimsHold(data));
        }
    }

    std::string kemboGet;
    std::string module;
    fs::path folder;
    int runs = 0;
};

} // namespace kembo::test
