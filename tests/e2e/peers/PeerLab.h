#pragma once

// The fixture of tests that run several engines (kembo-get --serve) on
// networks of their own: network namespaces joined by bridges, built and
// torn down by each test. Nothing here touches an interface of the namespace
// the test runs in.

#include "EngineHome.h"
#include "InNamespace.h"
#include "NetworkLab.h"

#include "support/ChildProcess.h"
#include "support/TestOrigin.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace kembo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr std::uint64_t VideoSize = 2 * 1024 * 1024;
inline constexpr auto Deadline = 60s;
inline const char* const AnyClientId = "00000000-0000-1000-8000-000000000000";

// The staged program folder beside this test's build folder (or $KEMBO_STAGE_DIR).
inline fs::path stageFolder()
{
    if (const char* stage = std::getenv("KEMBO_STAGE_DIR"))
        return stage;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "stage";
}

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = Deadline)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class PeerLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = NetworkLab::unavailableReason(); !why.empty())
            GTEST_SKIP() << "several engines on one LAN not tested: " << why;
        const fs::path stage = stageFolder();
        for (const char* file : {"kembo-get", "libkemboplus.so", "kembo-tracker"})
        {
            if (!fs::exists(stage / file))
                GTEST_SKIP() << "several engines on one LAN not tested: " << (stage / file) << " is not built";
        }
        kemboGet = (stage / "kembo-get").string();
        module = (stage / "libkemboplus.so").string();
        tracker = (stage / "kembo-tracker").string();
        char pattern[] = "/tmp/kembo-peers-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        lab.emplace();
    }

    // Processes first (they keep namespaces alive), then sockets and the
    // origin that live in the namespaces, then the namespaces.
    void TearDown() override
    {
        processes.clear();
        observer.reset();
        silentTracker.reset();
        origin.reset();
        lab.reset();
        if (!folder.empty() && !HasFailure())
            fs::remove_all(folder);
        else if (!folder.empty())
            std::cerr << "engine logs kept in " << folder << "\n";
    }

    /// Runs a program in namespace `ns`, its output (unless captured) and
    /// errors appended to <log>.log in the test's folder.
    ChildProcess& start(const std::string& ns, const std::vector<std::string>& arguments, const std::string& log,
                        bool captureOutput = false)
    {
        ChildProcess::Output output;
        output.stdoutPath = output.stderrPath = (folder / (log + ".log")).string();
        output.captureStdout = captureOutput;
        processes.push_back(std::make_unique<ChildProcess>(arguments, output, ns));
        return *processes.back();
    }

    EngineHome home(const std::string& name, const std::string& trackerEndpoint, bool p2p = true)
    {
        return EngineHome(folder / name, {{"Tracker", trackerEndpoint},
                                          {"P2P", p2p ? "1" : "0"},
                                          {"BufferSize", "8192"},
                                          {"MaxThreadPerJob", "8"},
                                          {"MaxTryPerConnection", "2"},
                                          {"Timeout", "10"}});
    }

    /// An engine serving `url` from `home`; returns once it is up.
    ChildProcess& serve(const std::string& ns, const EngineHome& engine, const std::string& url)
    {
        ChildProcess& process = start(ns, {kemboGet, "--home", engine.folder().string(), "--module", module,
                                           "--serve", url},
                                      engine.folder().filename().string(), true);
        const auto line = process.readLine(Deadline);
        EXPECT_TRUE(line && line->rfind("http://localhost:", 0) == 0) << "engine in " << ns << " did not come up";
        return process;
    }

    /// Downloads `url` into `home`; the exit code of kembo-get.
    std::optional<int> download(const std::string& ns, const EngineHome& engine, const std::string& url)
    {
        ChildProcess& process = start(ns, {kemboGet, "--home", engine.folder().string(), "--module", module, url},
                                      engine.folder().filename().string());
        return process.waitExit(std::chrono::seconds(180));
    }

    void startTracker(const std::string& ns, const std::string& address)
    {
        start(ns, {tracker, "--bind", address, "--port", "8880", "--log-level", "information"}, "tracker");
        const bool up = eventually([&] {
            bool connected = false;
            inNamespace(ns, [&] {
                try
                {
                    Poco::Net::StreamSocket probe;
                    probe.connect(Poco::Net::SocketAddress(address, 8880), Poco::Timespan(1, 0));
                    connected = true;
                }
                catch (const Poco::Exception&)
                {
                }
            });
            return connected;
        });
        ASSERT_TRUE(up) << "kembo-tracker did not come up";
    }

    /// The engines the tracker (asked from `ns`) lists for `name`.
    std::vector<std::string> holders(const std::string& ns, const std::string& trackerAddress, const std::string& name)
    {
        std::vector<std::string> listed;
        inNamespace(ns, [&] {
            Poco::Net::HTTPClientSession session(trackerAddress, 8880);
            session.setTimeout(Poco::Timespan(5, 0));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET,
                                           "/?" + name + "@" + AnyClientId + "@127.0.0.1",
                                           Poco::Net::HTTPRequest::HTTP_1_1);
            session.sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::istringstream body([&] {
                std::string text;
                Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
                return text;
            }());
            int count = 0;
            body >> count;
            for (std::string address; body >> address;)
                listed.push_back(address);
        });
        return listed;
    }

    bool listed(const std::vector<std::string>& addresses, const std::string& address)
    {
        return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
    }

    std::string kemboGet;
    std::string module;
    std::string tracker;
    fs::path folder;
    std::optional<NetworkLab> lab;
    std::unique_ptr<TestOrigin> origin;
    std::optional<Poco::Net::ServerSocket> silentTracker;
    std::optional<Poco::Net::DatagramSocket> observer;
    std::vector<std::unique_ptr<ChildProcess>> processes;
};

} // namespace kembo::test
