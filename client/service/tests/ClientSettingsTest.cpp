#include "TempFolder.h"

#include "profile/Profile.h"
#include "service/ApplicationProfile.h"
#include "service/AtomicFile.h"
#include "service/AutostartEntry.h"
#include "service/ClientSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using kembo::client::ApplicationProfile;
using kembo::client::AtomicFile;
using kembo::client::AutostartEntry;
using kembo::client::ClientSettings;
using kembo::client::test::TempFolder;
using kembo::platform::Profile;

namespace {

std::string read(const std::string& path)
{
    std::string text;
    AtomicFile::read(path, text);
    return text;
}

// The record's fields in their order, separated by blanks.
std::string text(const ClientSettings& s)
{
    std::string out;
    for (int value : {s.autoRunByRegedit, s.tipUserAfterDownload, s.useHotKeyDisplay,
                      s.useHotKeyMode, s.tipTodayFocus, int(s.displayHotKeyVirtual),
                      int(s.displayHotKeyModifier), int(s.modeHotKeyVirtual), int(s.modeHotKeyModifier)})
        out += std::to_string(value) + " ";
    out += s.dataFolder;
    for (int value : {s.maxDownloadSpeed, s.maxConcurrentJob, s.maxUsingDiskSpace,
                      s.dayOfAuotDelete, s.autoLogin})
        out += " " + std::to_string(value);
    return out;
}

} // namespace

TEST(ClientSettingsTest, MissingFilesGiveTheDefaults)
{
    TempFolder folder;
    EXPECT_EQ(text(ClientSettings::load(folder.path())),
              "1 1 1 1 1 90 3 77 3 " + folder.path() + "data/ 50 5 500 7 1");
}

TEST(ClientSettingsTest, AStoredSetupKeepsItsHotKeys)
{
    // Written by an earlier version, whose defaults were Control+D and Control+F.
    TempFolder folder;
    const std::string setup = folder.path() + "XML/SystemSetup.ini";
    for (const auto& [key, value] : {std::pair{"DisplayHotKeyVirtual", "68"}, {"DisplayHotKeyModifier", "2"},
                                     {"ModeHotKeyVirtual", "70"}, {"ModeHotKeyModifier", "2"}})
        Profile::writeString(setup, "SystemSetup", key, value);
    EXPECT_EQ(text(ClientSettings::load(folder.path())),
              "1 1 1 1 1 68 2 70 2 " + folder.path() + "data/ 50 5 500 7 1");
}

TEST(ClientSettingsTest, SaveWritesAllFifteenKeysInOrderAndLoadsThemBack)
{
    TempFolder folder;
    ClientSettings s = ClientSettings::load(folder.path());
    s.autoRunByRegedit = 0;
    s.tipUserAfterDownload = 0;
    s.useHotKeyDisplay = 0;
    s.useHotKeyMode = 0;
    s.tipTodayFocus = 0;
    s.displayHotKeyVirtual = 65535;
    s.displayHotKeyModifier = 5;
    s.modeHotKeyVirtual = 71;
    s.modeHotKeyModifier = 1;
    s.dataFolder = "/srv/视频 data";
    s.maxDownloadSpeed = -3;
    s.maxConcurrentJob = 9;
    s.maxUsingDiskSpace = 2048;
    s.dayOfAuotDelete = 30;
    s.autoLogin = 0;
    s.save(folder.path());

    EXPECT_EQ(read(folder.path() + "XML/SystemSetup.ini"),
              "[SystemSetup]\nAutoRunByRegedit=0\nTipUserAfterDownload=0\nUseHotKeyDisplay=0\n"
              "UseHotKeyMode=0\nTipTodayFocus=0\nDisplayHotKeyVirtual=65535\n"
              "DisplayHotKeyModifier=5\nModeHotKeyVirtual=71\nModeHotKeyModifier=1\nAutoLogin=0\n");
    EXPECT_EQ(read(folder.path() + "Kembo.ini"),
              "[Download]\nData=/srv/视频 data\nMaxDownloadSpeed=-3\nMaxConcurrentJob=9\n"
              "MaxUsingDiskSpace=2048\nDayOfAuotDelete=30\n");

    EXPECT_EQ(text(ClientSettings::load(folder.path())),
              "0 0 0 0 0 65535 5 71 1 /srv/视频 data -3 9 2048 30 0");
}

TEST(ClientSettingsTest, SavingKeepsTheEngineKeysAndNonNumbersReadAsZero)
{
    TempFolder folder;
    const std::string kembo = folder.path() + "Kembo.ini";
    Profile::writeString(kembo, "Download", "MaxThreadPerJob", "4");
    Profile::writeString(folder.path() + "XML/SystemSetup.ini", "SystemSetup", "TipTodayFocus", "yes");
    auto s = ClientSettings::load(folder.path());
    EXPECT_EQ(s.tipTodayFocus, 0);
    s.save(folder.path());
    EXPECT_EQ(Profile::getString(kembo, "Download", "MaxThreadPerJob"), "4");
    EXPECT_EQ(Profile::getString(kembo, "Download", "Data"), folder.path() + "data/");
}

class UserConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1); }

    TempFolder m_config;
};

TEST_F(UserConfigTest, QuitQuestionLivesInTheApplicationProfile)
{
    EXPECT_EQ(ApplicationProfile::path(), m_config.path() + "/kembo/Kembo.INI");
    EXPECT_EQ(ApplicationProfile::closeAnyhow(), 0);
    ASSERT_TRUE(ApplicationProfile::setCloseAnyhow(1));
    EXPECT_EQ(ApplicationProfile::closeAnyhow(), 1);
    EXPECT_EQ(Profile::getString(ApplicationProfile::path(), "Tip", "CloseAnyhow"), "1");
}

TEST_F(UserConfigTest, AutostartEntryIsWrittenAndRemoved)
{
    EXPECT_FALSE(AutostartEntry::exists());
    ASSERT_TRUE(AutostartEntry::write("/opt/kembo/Kembo"));
    EXPECT_TRUE(AutostartEntry::exists());
    const std::string entry = read(m_config.path() + "/autostart/Kembo.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/opt/kembo/Kembo autostart\n"), std::string::npos) << entry;
    EXPECT_TRUE(AutostartEntry::remove());
    EXPECT_FALSE(AutostartEntry::exists());
    EXPECT_TRUE(AutostartEntry::remove());
}

TEST(AutostartCommandTest, PathsWithBlanksOrReservedCharactersAreQuoted)
{
    EXPECT_EQ(AutostartEntry::command("/opt/kembo/Kembo"), "/opt/kembo/Kembo autostart");
    EXPECT_EQ(AutostartEntry::command("/home/a b/Kembo"), "\"/home/a b/Kembo\" autostart");
    EXPECT_EQ(AutostartEntry::command("/x/$y\"z/K"), "\"/x/\\$y\\\"z/K\" autostart");
}
