#include "profile/Profile.h"
#include "service/tests/TempFolder.h"
#include "shell/app/StartupRoutine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kembo::client {
namespace {

namespace fs = std::filesystem;
using Outcome = StartupRoutine::Outcome;
constexpr std::uint64_t MiB = 1048576ULL;

/// What the world answers, and what the routine asked of it, as one line.
struct RecordingHost : StartupHost
{
    std::string folder;
    bool running = false;
    bool acceptUpdate = false;
    bool engineCreatable = true;
    bool echoCallFails = false;
    std::uint32_t echoAnswer = 100;
    bool resourcePresent = true;
    std::string log;

    void note(const std::string& step) { log += (log.empty() ? "" : " ") + step; }

    bool handOverToRunningInstance(const std::vector<std::string>&) override
    {
        if (running)
            note("handed-over");
        return running;
    }
    bool askInstallUpdate() override
    {
        note("ask");
        return acceptUpdate;
    }
    void startProgram(const std::string& path, bool hidden) override
    {
        note("start:" + path.substr(folder.size()) + (hidden ? ":hidden" : ":normal"));
    }
    bool createEngine(std::string& error) override
    {
        // The recent list must be gone before the engine exists.
        note(fs::exists(folder + "XML/Downloading.xml") ? "engine!recent" : "engine");
        if (!engineCreatable)
            error = "no class";
        return engineCreatable;
    }
    bool echo(std::uint32_t value, std::uint32_t& answer) override
    {
        note("echo");
        answer = value == 100 ? echoAnswer : 0;
        return !echoCallFails;
    }
    void clearAll() override { note("clear"); }
    void stopAll() override { note("stop"); }
    bool loadResource(const std::string& path) override
    {
        note(path == folder + "KemboResource.rcc" ? "resource" : "resource:" + path);
        return resourcePresent;
    }
    void releaseResource() override { note("release"); }
    void showMessage(const std::string& text) override { note("message:" + text); }
    void runMainWindow(const StartArguments& arguments) override
    {
        note(std::string("window:") + (arguments.startHidden ? "hidden" : "shown") + ":" + arguments.startLink);
    }
};

struct StartCase
{
    const char* name;
    int newVersion = 0;
    bool acceptUpdate = false;
    bool updaterPresent = false;
    bool updatePresent = false;
    bool running = false;
    bool engineCreatable = true;
    bool echoCallFails = false;
    std::uint32_t echoAnswer = 100;
    bool resourcePresent = true;
    int limitMegabytes = 500;
    std::uint64_t dataBytes = 0;
    std::vector<std::string> arguments{};
    Outcome outcome = Outcome::Ran;
    const char* log = "";
    int newVersionAfter = 0;
};

void writeFile(const std::string& path, std::uint64_t size = 0)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size); // sparse: 4 GiB cost nothing
}

TEST(StartupRoutine, StepsInOrder)
{
    const std::string run = "engine echo resource window:shown: stop release";
    const StartCase cases[] = {
        {.name = "plain start", .log = run.c_str()},
        {.name = "updater started hidden when present", .updaterPresent = true,
         .log = "start:Renewo.exe:hidden engine echo resource window:shown: stop release"},
        {.name = "update declined: updater, window, flag kept", .newVersion = 1, .updaterPresent = true,
         .log = "ask start:Renewo.exe:hidden engine echo resource window:shown: stop release", .newVersionAfter = 1},
        {.name = "update accepted: prepared update started, no window", .newVersion = 1, .acceptUpdate = true,
         .updaterPresent = true, .updatePresent = true, .outcome = Outcome::UpdateAccepted,
         .log = "ask start:Renewo/KemboUpdate.exe:normal"},
        {.name = "update accepted without the prepared update still ends", .newVersion = 1, .acceptUpdate = true,
         .outcome = Outcome::UpdateAccepted, .log = "ask"},
        {.name = "running instance takes the start", .newVersion = 1, .running = true,
         .outcome = Outcome::HandedOver, .log = "handed-over", .newVersionAfter = 1},
        {.name = "engine class missing", .engineCreatable = false, .outcome = Outcome::EngineMissing,
         .log = "engine message:no class"},
        {.name = "echo answers wrong", .echoAnswer = 99, .outcome = Outcome::EngineSilent,
         .log = "engine echo message:KemboPlus初始化失败"},
        {.name = "echo call fails", .echoCallFails = true, .outcome = Outcome::EngineSilent,
         .log = "engine echo message:KemboPlus初始化失败"},
        {.name = "resource missing", .resourcePresent = false, .outcome = Outcome::ResourceMissing,
         .log = "engine echo resource message:资源文件丢失，请重新安装Kembo！"},
        {.name = "clearing comes before the missing resource", .resourcePresent = false, .limitMegabytes = 1,
         .dataBytes = MiB + 1, .outcome = Outcome::ResourceMissing,
         .log = "engine echo clear resource message:资源文件丢失，请重新安装Kembo！"},
        {.name = "data equal to the limit is kept", .limitMegabytes = 1, .dataBytes = MiB, .log = run.c_str()},
        {.name = "one byte over the limit clears", .limitMegabytes = 1, .dataBytes = MiB + 1,
         .log = "engine echo clear resource window:shown: stop release"},
        {.name = "4096 MB limit is not zero", .limitMegabytes = 4096, .dataBytes = 10, .log = run.c_str()},
        {.name = "exactly 4096 MB kept", .limitMegabytes = 4096, .dataBytes = 4096 * MiB, .log = run.c_str()},
        {.name = "above 4096 MB clears", .limitMegabytes = 4096, .dataBytes = 4096 * MiB + 1,
         .log = "engine echo clear resource window:shown: stop release"},
        {.name = "one address argument", .arguments = {"http://h/v.flv"},
         .log = "engine echo resource window:shown:http://h/v.flv stop release"},
        {.name = "AUTOSTART starts hidden", .arguments = {"AUTOSTART"},
         .log = "engine echo resource window:hidden: stop release"},
        {.name = "kembo link without its prefix", .arguments = {"KEMBO://Abc"},
         .log = "engine echo resource window:shown:Abc stop release"},
        {.name = "two arguments are ignored", .arguments = {"autostart", "kembo://abc"}, .log = run.c_str()},
    };
    for (const StartCase& c : cases)
    {
        test::TempFolder folder;
        const std::string root = folder.path();
        RecordingHost host;
        host.folder = root;
        host.running = c.running;
        host.acceptUpdate = c.acceptUpdate;
        host.engineCreatable = c.engineCreatable;
        host.echoCallFails = c.echoCallFails;
        host.echoAnswer = c.echoAnswer;
        host.resourcePresent = c.resourcePresent;
        platform::Profile::writeString(root + "Update.ini", "UpdateWeb", "NewVersion", std::to_string(c.newVersion));
        platform::Profile::writeString(root + "Kembo.ini", "Download", "MaxUsingDiskSpace",
                                       std::to_string(c.limitMegabytes));
        if (c.updaterPresent)
            writeFile(root + "Renewo.exe");
        if (c.updatePresent)
            writeFile(root + "Renewo/KemboUpdate.exe");
        writeFile(root + "XML/Downloading.xml", 3);
        fs::create_directories(root + "data/sub");
        if (c.dataBytes)
            writeFile(root + "data/0123456789abcdef0123456789abcdef.flv", c.dataBytes);
        writeFile(root + "data/sub/ignored.flv", 8 * MiB * 1024); // sub-folders do not count
        writeFile(root + "data/notes.txt", 8 * MiB * 1024);       // nor do the user's own files

        EXPECT_EQ(StartupRoutine(root, host).run(c.arguments), c.outcome) << c.name;
        EXPECT_EQ(host.log, c.log) << c.name;
        EXPECT_EQ(platform::Profile::getInt(root + "Update.ini", "UpdateWeb", "NewVersion", -1), c.newVersionAfter)
            << c.name;
    }
}

TEST(StartupRoutine, LoadsEndpointsAndSettingsBeforeTheEngine)
{
    test::TempFolder folder;
    platform::Profile::writeString(folder.path() + "XML/URL.INI", "URL", "RootUrl", "http://127.0.0.1:9/");
    platform::Profile::writeString(folder.path() + "Kembo.ini", "Download", "MaxConcurrentJob", "3");
    RecordingHost host;
    host.folder = folder.path();
    host.engineCreatable = false;
    StartupRoutine routine(folder.path(), host);
    routine.run({});
    EXPECT_EQ(routine.endpoints().endpoint(EndpointTable::RootUrl), "http://127.0.0.1:9/");
    EXPECT_EQ(routine.settings().maxConcurrentJob, 3);
}

// The engine reads its allow-list when it is created; the run below ends
// there, so the portal's host is on the list by then, beside the person's.
TEST(StartupRoutine, KeepsThePortalsHostAllowedBeforeTheEngine)
{
    test::TempFolder folder;
    platform::Profile::writeString(folder.path() + "XML/URL.INI", "URL", "RootUrl", "http://Portal.Example:8890/");
    platform::Profile::writeString(folder.path() + "Kembo.ini", "Download", "PrivateHostsAllowed", "nas.lan");
    RecordingHost host;
    host.folder = folder.path();
    host.engineCreatable = false;
    StartupRoutine(folder.path(), host).run({});
    StartupRoutine(folder.path(), host).run({});
    EXPECT_EQ(platform::Profile::getString(folder.path() + "Kembo.ini", "Download", "PrivateHostsAllowed"),
              "nas.lan,portal.example");
}

TEST(StartupRoutine, ProgramFolder)
{
    EXPECT_EQ(StartupRoutine::programFolderOf("/opt/kembo/Kembo"), "/opt/kembo/");
    EXPECT_EQ(StartupRoutine::programFolderOf("Kembo"), "./");
}

} // namespace
} // namespace kembo::client
