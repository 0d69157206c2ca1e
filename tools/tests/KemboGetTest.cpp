#include "profile/Profile.h"

#include "DownloadInfo.h"
#include "LoopbackFetch.h"
#include "support/ChildProcess.h"
#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

using kembo::shared::DownloadInfo;
using kembo::test::ChildProcess;
using kembo::test::LoopbackHosts;
using kembo::test::OriginResource;
using kembo::control::test::loopbackFetch;
using kembo::test::TestOrigin;

namespace {

/// A temporary folder with its own registry file and program folder.
class KemboGet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kembo-get-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        _folder = pattern;
        _home = _folder + "/home";
        ::setenv("KEMBO_REGISTRY", (_folder + "/registry").c_str(), 1);
        // No peer queries: outside a private network they would reach the LAN.
        for (const std::string& home : {_home, _folder + "/other"})
        {
            std::filesystem::create_directories(home);
            kembo::platform::Profile::writeString(home + "/Kembo.ini", "Download", "P2P", "0");
            LoopbackHosts::allowIn(home + "/Kembo.ini");
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }

    /// kembo-get with the module given, in the test's program folder.
    std::vector<std::string> withModule(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--home", _home, "--module", KEMBO_MODULE_PATH});
        return args;
    }

    int get(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr)
    {
        return runTool(KEMBO_GET_PATH, withModule(args), out, err);
    }

    /// `program` started with `args`, its output and errors in files of its
    /// own in the test's folder.
    std::unique_ptr<ChildProcess> startTool(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.begin(), program);
        return std::make_unique<ChildProcess>(
            args, ChildProcess::Output::files(_folder + "/run" + std::to_string(++_runs) + ".out"));
    }

    /// Runs to the end; the exit code (-1 when it did not end in two minutes).
    int runTool(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr,
                std::string* err = nullptr)
    {
        const auto tool = startTool(program, args);
        const int code = tool->waitExit(std::chrono::seconds(120)).value_or(-1);
        if (out != nullptr)
            *out = tool->output();
        if (err != nullptr)
            *err = tool->errors();
        return code;
    }

    DownloadInfo info(const std::string& url)
    {
        std::string out;
        EXPECT_EQ(get({"--info", url}, &out), 0);
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        const auto parsed = DownloadInfo::parse(out);
        EXPECT_TRUE(parsed) << out;
        return parsed.value_or(DownloadInfo{});
    }

    std::string _folder;
    std::string _home;
    int _runs = 0;
};

} // namespace

TEST_F(KemboGet, DownloadsEveryUrlAndExitsZero)
{
    TestOrigin origin;
    OriginResource big;
    big.size = 2 * 1024 * 1024 + 3;
    big.reprDigest = true;
    origin.setResource("/one.flv", big);
    OriginResource small;
    small.size = 1000;
    origin.setResource("/two.mp4", small);

    std::string out;
    std::string err;
    ASSERT_EQ(get({origin.url("/one.flv"), origin.url("/two.mp4")}, &out, &err), 0) << out << err;
    EXPECT_NE(out.find("COMPLETE 100.0% 2097155/2097155 bytes"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_symlink(_home + "/libkemboplus.so"));

    const DownloadInfo one = info(origin.url("/one.flv"));
    EXPECT_EQ(one.status, "COMPLETE");
    EXPECT_TRUE(TestOrigin::fileMatches(one.dataPath, big.size));
    EXPECT_NE(out.find("saved " + one.dataPath + "\n"), std::string::npos) << out;
    const DownloadInfo two = info(origin.url("/two.mp4"));
    EXPECT_TRUE(TestOrigin::fileMatches(two.dataPath, small.size));
    // Only the file whose origin gave a digest was checked against one.
    EXPECT_NE(out.find("checked " + one.dataPath + " against the origin's sha-256 digest ("), std::string::npos)
        << out;
    EXPECT_EQ(out.find("checked " + two.dataPath), std::string::npos) << out;
}

TEST_F(KemboGet, FailedJobExitsOneWithItsError)
{
    TestOrigin origin;
    OriginResource missing;
    missing.status = 404;
    origin.setResource("/gone.flv", missing);
    std::string err;
    EXPECT_EQ(get({origin.url("/gone.flv")}, nullptr, &err), 1);
    EXPECT_NE(err.find(origin.url("/gone.flv") + " ended FAILED: "), std::string::npos) << err;
    EXPECT_EQ(get({"ftp://127.0.0.1/x.flv"}, nullptr, &err), 1);
    EXPECT_NE(err.find("cannot start ftp://127.0.0.1/x.flv"), std::string::npos) << err;
}

TEST_F(KemboGet, CtrlCStopsAndTheNextRunResumes)
{
    TestOrigin origin;
    OriginResource slow;
    slow.size = 6 * 1024 * 1024;
    slow.bytesPerSecond = 256 * 1024;
    origin.setResource("/slow.flv", slow);
    const std::string url = origin.url("/slow.flv");
    {
        const auto first = startTool(KEMBO_GET_PATH, withModule({url}));
        ASSERT_TRUE(first->waitForOutput([](const std::string& out) {
            static const std::regex progress("START [0-9.]+% [1-9][0-9]*/");
            return std::regex_search(out, progress);
        })) << first->output() << first->errors();
        first->signal(SIGINT);
        EXPECT_EQ(first->waitExit(std::chrono::seconds(120)), 130) << first->errors();
    }
    const DownloadInfo stopped = info(url);
    // STOP once restored into the job table, WAIT while read from disk only.
    EXPECT_TRUE(stopped.status == "STOP" || stopped.status == "WAIT") << stopped.status;
    EXPECT_GT(stopped.downloaded, 0u);
    EXPECT_LT(stopped.downloaded, slow.size);

    slow.bytesPerSecond = 0;
    origin.setResource("/slow.flv", slow);
    std::string out;
    ASSERT_EQ(get({url}, &out), 0) << out;
    EXPECT_TRUE(TestOrigin::fileMatches(info(url).dataPath, slow.size));
}

TEST_F(KemboGet, ListInfoRemoveAndClearAll)
{
    TestOrigin origin;
    const std::string url = origin.url("/clip.flv");
    std::string out;
    ASSERT_EQ(get({"--list"}, &out), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(get({url}), 0);
    // A new engine restores its jobs in the background, racing the first
    // call, so a run may list before the job is back; one soon lists it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do
        ASSERT_EQ(get({"--list"}, &out), 0);
    while (out.empty() && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(out, url + "\n");
    EXPECT_EQ(get({"--remove", url}), 0);
    ASSERT_EQ(get({"--info", url}, &out), 0);
    EXPECT_NE(out.find("\n65536\n65536\nCOMPLETE\n"), std::string::npos) << out;
    ASSERT_EQ(get({"--clear-all"}), 0);
    // Only the lock file of the engines that used the folder is left.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(_home + "/data"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{".lock"});
    ASSERT_EQ(get({"--list"}, &out), 0);
    EXPECT_EQ(out, "");
}

TEST_F(KemboGet, ServesJobsUntilTerminated)
{
    TestOrigin origin;
    OriginResource resource;
    resource.size = 300000;
    origin.setResource("/watch.flv", resource);
    const auto serve = startTool(KEMBO_GET_PATH, withModule({"--serve", "--play", origin.url("/watch.flv")}));
    std::string local;
    ASSERT_TRUE(serve->waitForOutput([&](const std::string& out) {
        const auto end = out.find('\n');
        local = out.substr(0, end);
        return end != std::string::npos;
    })) << serve->errors();
    ASSERT_EQ(local.rfind("http://localhost:", 0), 0u) << local;
    EXPECT_EQ(loopbackFetch(local), TestOrigin::content(0, resource.size));
    serve->signal(SIGTERM);
    EXPECT_EQ(serve->waitExit(std::chrono::seconds(120)), 0) << serve->errors();
}

TEST_F(KemboGet, UsesTheRegisteredClassWithoutModule)
{
    TestOrigin origin;
    const std::string url = origin.url("/registered.flv");
    std::string err;
    EXPECT_EQ(runTool(KEMBO_GET_PATH, {"--home", _home, url}, nullptr, &err), 4);
    EXPECT_NE(err.find("not registered"), std::string::npos) << err;

    ASSERT_EQ(runTool(KEMBO_REGSVR_PATH, {KEMBO_MODULE_PATH}), 0);
    EXPECT_EQ(runTool(KEMBO_GET_PATH, {"--home", _home, url}, nullptr, &err), 0) << err;
    EXPECT_EQ(info(url).status, "COMPLETE");

    ASSERT_EQ(runTool(KEMBO_REGSVR_PATH, {"-u", KEMBO_MODULE_PATH}), 0);
    EXPECT_EQ(runTool(KEMBO_GET_PATH, {"--home", _folder + "/other", url}, nullptr, &err), 4);
}

// One engine per data folder: a second kembo-get on the folder a serving one
// holds does not start its engine, says why and exits 4; once the first has
// ended the folder is free again.
TEST_F(KemboGet, ASecondEngineOnTheSameDataFolderExitsFour)
{
    TestOrigin origin;
    const auto serve = startTool(KEMBO_GET_PATH, withModule({"--serve", origin.url("/held.flv")}));
    // The local URL is printed once the engine runs.
    ASSERT_TRUE(serve->waitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }))
        << serve->errors();
    std::string out;
    std::string err;
    EXPECT_EQ(get({"--list"}, &out, &err), 4);
    const std::string data = kembo::platform::Profile::getString(_home + "/Kembo.ini", "Download", "Data");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(err, "kembo-get: the data folder " + data + " is in use by another Kembo engine\n");
    EXPECT_EQ(out, "");
    serve->signal(SIGTERM);
    EXPECT_EQ(serve->waitExit(std::chrono::seconds(120)), 0) << serve->errors();
    EXPECT_EQ(get({"--list"}, &out, &err), 0) << err;
}

// Without an allow-list entry the loopback origin is refused with the
// engine's text; "--allow-host" allows it for that run alone.
TEST_F(KemboGet, AllowHostAllowsAPrivateOriginForItsRunOnly)
{
    const std::string ini = _home + "/Kembo.ini";
    kembo::platform::Profile::writeString(ini, "Download", "PrivateHostsAllowed", "");
    TestOrigin origin;
    const std::string url = origin.url("/private.flv");
    std::string err;
    EXPECT_EQ(get({url}, nullptr, &err), 1);
    EXPECT_NE(err.find(url + " ended FAILED: Refused: 127.0.0.1 is a private address; add it to "
                             "PrivateHostsAllowed to allow it"),
              std::string::npos)
        << err;
    EXPECT_EQ(origin.requestCount(), 0u);

    EXPECT_EQ(get({"--allow-host", "nas.lan", "--allow-host", "127.0.0.1", url}, nullptr, &err), 0) << err;
    EXPECT_EQ(info(url).status, "COMPLETE");
    EXPECT_EQ(kembo::platform::Profile::getString(ini, "Download", "PrivateHostsAllowed"), "");
}

TEST_F(KemboGet, RefusesWrongCommandLines)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--info"}, {"--list", "http://127.0.0.1/x"}, {"--info", "a", "b"}, {"--bogus"},
             {"--list", "--clear-all"}, {"--allow-host"}})
        EXPECT_EQ(runTool(KEMBO_GET_PATH, args), 2);
    EXPECT_EQ(runTool(KEMBO_REGSVR_PATH, {}), 2);
    EXPECT_EQ(runTool(KEMBO_REGSVR_PATH, {_folder + "/missing.so"}), 1);
}
