#include "jobs/EngineSettings.h"
#include "jobs/HostRules.h"

#include "TempFolder.h"

#include "profile/Profile.h"

#include <Poco/Exception.h>
#include <Poco/UUID.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

using kembo::engine::EngineSettings;
using kembo::engine::HostRules;
using kembo::engine::test::TempFolder;
using kembo::engine::test::contentOf;
using kembo::platform::Profile;
namespace fs = std::filesystem;

namespace {

class EngineSettingsTest : public ::testing::Test
{
protected:
    void writeIni(const std::string& download) const
    {
        std::ofstream(ini) << "[Other]\nTimeout=1\n[Download]\n" << download;
    }
    std::string dataKey() const { return Profile::getString(ini, "Download", "Data"); }

    TempFolder folder{"kembo-settings"};
    const std::string ini = folder.path() + "Kembo.ini";
    EngineSettings settings;
};

// The checks of a death-test child: the exit code tells the parent.
template <typename Check>
[[noreturn]] void inChild(const std::string& cwd, Check check)
{
    if (::chdir(cwd.c_str()) != 0)
        std::_Exit(2);
    std::_Exit(check() ? 0 : 1);
}

TEST_F(EngineSettingsTest, MissingFileIsCreatedWithOnlyTheDataFolder)
{
    const auto config = settings.load(folder.path());
    ASSERT_FALSE(config.isNull());
    EXPECT_EQ(config->filePath(), ini);
    EXPECT_EQ(config->section(), "Download");
    EXPECT_EQ(settings.data, folder.path() + "data/");
    EXPECT_TRUE(fs::is_directory(folder.dir() / "data"));
    EXPECT_EQ(contentOf(ini), "[Download]\nData=" + folder.path() + "data/\n");
    EXPECT_EQ(settings.bufferSize, 8192u);
    EXPECT_EQ(settings.timeout, 30);
    EXPECT_EQ(settings.maxConcurrentJob, 2);
    EXPECT_EQ(settings.maxThreadPerJob, 3u);
    EXPECT_EQ(settings.maxTryPerConnection, 3);
    EXPECT_EQ(settings.tracker, "127.0.0.1:8880");
    EXPECT_TRUE(settings.p2p);
    EXPECT_EQ(settings.siteList, HostRules::builtInSiteList());
}

TEST_F(EngineSettingsTest, KeysAreReadWithTheirConversionsAndFallbacks)
{
    struct Values
    {
        std::uint32_t bufferSize = 8192;
        std::int32_t timeout = 30;
        std::int32_t maxConcurrentJob = 2;
        std::uint32_t maxThreadPerJob = 3;
        std::int32_t maxTryPerConnection = 3;
        const char* tracker = "127.0.0.1:8880";
        bool p2p = true;
    };
    struct Case { const char* lines; Values expected; };
    const Case cases[] = {
        {"BufferSize=0x4000\n", {.bufferSize = 16384}},
        {"BufferSize=65536\nTimeout=5\nMaxConcurrentJob=4\nMaxThreadPerJob=8\nMaxTryPerConnection=1\n"
         "Tracker=127.0.0.1:9999\nP2P=1\n",
         {65536, 5, 4, 8, 1, "127.0.0.1:9999", true}},
        {"P2P=off\n", {.p2p = false}},
        {"P2P=no\n", {.p2p = false}},
        {"P2P=0\n", {.p2p = false}},
        {"P2P=OFF\n", {.p2p = false}},
        {"P2P=Yes\n", {.p2p = true}},
        {"MaxConcurrentJob=\nTracker=\n", {}},
        {"Timeout = 0x1F \n", {.timeout = 31}},
        // Values that do not convert keep the default.
        {"Timeout=abc\nMaxConcurrentJob=5\n", {.maxConcurrentJob = 5}},
        {"P2P=maybe\nMaxThreadPerJob=-1\nMaxTryPerConnection=99999999999\n", {}},
        // A buffer of no bytes would stop every transfer.
        {"BufferSize=0\n", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        writeIni(c.lines);
        EngineSettings fresh;
        fresh.load(folder.path());
        EXPECT_EQ(fresh.bufferSize, c.expected.bufferSize);
        EXPECT_EQ(fresh.timeout, c.expected.timeout);
        EXPECT_EQ(fresh.maxConcurrentJob, c.expected.maxConcurrentJob);
        EXPECT_EQ(fresh.maxThreadPerJob, c.expected.maxThreadPerJob);
        EXPECT_EQ(fresh.maxTryPerConnection, c.expected.maxTryPerConnection);
        EXPECT_EQ(fresh.tracker, c.expected.tracker);
        EXPECT_EQ(fresh.p2p, c.expected.p2p);
    }
}

TEST_F(EngineSettingsTest, SecondLoadKeepsEarlierValuesAsDefaults)
{
    writeIni("Timeout=5\n");
    settings.load(folder.path());
    writeIni("BufferSize=4096\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.timeout, 5);
    EXPECT_EQ(settings.bufferSize, 4096u);
}

// A relative name is the program folder's file; a CA is trusted only while
// the settings file names it.
TEST_F(EngineSettingsTest, CaFileIsTakenFromTheProgramFolderAndOnlyWhileNamed)
{
    EXPECT_EQ(settings.caFile, "");
    writeIni("CAFile=certs/portal-ca.pem\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.caFile, folder.path() + "certs/portal-ca.pem");
    writeIni("CAFile=/etc/kembo/ca.pem\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.caFile, "/etc/kembo/ca.pem");
    writeIni("Timeout=5\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.caFile, "");
}

// The client's disk limit in megabytes; without a positive one there is no
// bound, whatever an earlier load read.
TEST_F(EngineSettingsTest, DiskBoundIsTheClientsLimitAndOnlyWhileNamed)
{
    struct Case
    {
        std::string line;
        std::optional<std::uint64_t> bound;
    };
    const Case cases[] = {
        {"MaxUsingDiskSpace=2048\n", 2048ULL * 1048576},
        {"MaxUsingDiskSpace=1\n", 1048576ULL},
        {"Timeout=5\n", std::nullopt},
        {"MaxUsingDiskSpace=8192\n", 8192ULL * 1048576},
        {"MaxUsingDiskSpace=0\n", std::nullopt},
        {"MaxUsingDiskSpace=-5\n", std::nullopt},
        {"MaxUsingDiskSpace=lots\n", std::nullopt},
    };
    for (const Case& c : cases)
    {
        writeIni(c.line);
        settings.load(folder.path());
        EXPECT_EQ(settings.maxUsingDiskSpace, c.bound) << c.line;
    }
}

// Private targets are allowed only while the settings file names their hosts.
TEST_F(EngineSettingsTest, PrivateHostsAllowedIsReadOnlyWhileNamed)
{
    EXPECT_EQ(settings.targetRule.allowedHosts(), std::vector<std::string>{});
    writeIni("PrivateHostsAllowed= Portal.Example ,127.0.0.1,,[::1]\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.targetRule.allowedHosts(), (std::vector<std::string>{"Portal.Example", "127.0.0.1", "[::1]"}));
    EXPECT_TRUE(settings.targetRule.allowsHost("portal.example"));
    writeIni("Timeout=5\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.targetRule.allowedHosts(), std::vector<std::string>{});
}

// Hosts of the process's own run come on top of the file's and stay out of it.
TEST_F(EngineSettingsTest, HostsOfTheProcessAreAddedToTheFilesAndNotWritten)
{
    writeIni("PrivateHostsAllowed=portal.example\n");
    ::setenv(kembo::platform::TargetRule::ProcessHostsVariable, "10.0.0.5, nas.lan", 1);
    settings.load(folder.path());
    ::unsetenv(kembo::platform::TargetRule::ProcessHostsVariable);
    EXPECT_EQ(settings.targetRule.allowedHosts(), (std::vector<std::string>{"portal.example", "10.0.0.5", "nas.lan"}));
    EXPECT_EQ(Profile::getString(ini, "Download", "PrivateHostsAllowed"), "portal.example");
}

TEST_F(EngineSettingsTest, SiteListKeyReplacesTheBuiltInList)
{
    writeIni("SiteList= a.example.com, ,198.51.100.,\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.siteList, (std::vector<std::string>{"a.example.com", "198.51.100."}));
}

TEST_F(EngineSettingsTest, DataFolderWithoutSeparatorGetsOneInMemoryOnly)
{
    const std::string chosen = folder.path() + "videos";
    writeIni("Data=" + chosen + "\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.data, chosen + "/");
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(dataKey(), chosen);
}

TEST_F(EngineSettingsTest, EmptyDataKeyIsFilledWithTheFolderUsed)
{
    writeIni("Data=\nTimeout=4\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.data, folder.path() + "data/");
    EXPECT_EQ(dataKey(), folder.path() + "data/");
    EXPECT_EQ(settings.timeout, 4);
    EXPECT_EQ(Profile::getString(ini, "Other", "Timeout"), "1");
}

TEST_F(EngineSettingsTest, ExistingDataFolderIsUsedAsIs)
{
    const std::string chosen = folder.path() + "kept/";
    fs::create_directory(chosen);
    std::ofstream(chosen + "old.flv") << "x";
    writeIni("Data=" + chosen + "\n");
    settings.load(folder.path());
    EXPECT_EQ(settings.data, chosen);
    EXPECT_TRUE(fs::exists(chosen + "old.flv"));
    EXPECT_EQ(dataKey(), chosen);
}

TEST_F(EngineSettingsTest, UncreatableDataFolderFallsBackToTheCurrentDirectory)
{
    const std::string cwd = folder.path() + "cwd";
    fs::create_directory(cwd);
    const std::string expected = cwd + "/data/";
    const std::string bad[] = {folder.path() + "no/such/parent/", folder.path() + "a-file"};
    std::ofstream(folder.path() + "a-file") << "x";
    for (const auto& configured : bad)
    {
        SCOPED_TRACE(configured);
        writeIni("Data=" + configured + "\n");
        EXPECT_EXIT(inChild(cwd,
                            [&] {
                                EngineSettings child;
                                child.load(folder.path());
                                return child.data == expected && fs::is_directory(expected) &&
                                       dataKey() == expected;
                            }),
                    ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(EngineSettingsTest, LoadFailsWhenTheFallbackCannotBeCreatedEither)
{
    const std::string cwd = folder.path() + "cwd";
    fs::create_directory(cwd);
    std::ofstream(cwd + "/data") << "a file where the folder should be";
    writeIni("Data=" + folder.path() + "no/such/parent/\n");
    EXPECT_EXIT(inChild(cwd,
                        [&] {
                            EngineSettings child;
                            try
                            {
                                child.load(folder.path());
                                return false;
                            }
                            catch (const Poco::FileException&)
                            {
                                return true;
                            }
                        }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineSettingsTest, UnknownProgramFolderMeansTheCurrentDirectory)
{
    EXPECT_EXIT(inChild(folder.path(),
                        [&] {
                            EngineSettings child;
                            child.load("");
                            return child.data == "data/" && fs::is_directory(folder.dir() / "data") &&
                                   dataKey() == "data/";
                        }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineSettingsTest, SettingsFileIsCreatedEmptyAndOtherwiseLeftAlone)
{
    EXPECT_EQ(EngineSettings::settingsFile(folder.path()), ini);
    EXPECT_TRUE(fs::exists(ini));
    EXPECT_EQ(contentOf(ini), "");
    writeIni("Timeout=9\n");
    const std::string before = contentOf(ini);
    EngineSettings::settingsFile(folder.path());
    EXPECT_EQ(contentOf(ini), before);
}

TEST(EngineSettingsIdentity, ClientIdIsOneTimeBasedUuidPerProcess)
{
    const std::string& id = EngineSettings::instance().clientId;
    ASSERT_EQ(id.size(), 36u);
    for (char c : id)
        EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    EXPECT_EQ(Poco::UUID(id).version(), Poco::UUID::UUID_TIME_BASED);
    EXPECT_EQ(EngineSettings().clientId, id);
    EXPECT_EQ(&EngineSettings::instance(), &EngineSettings::instance());
}

} // namespace
