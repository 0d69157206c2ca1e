#include "service/ClientSettings.h"

#include "profile/Profile.h"
#include "service/WideProfile.h"

namespace kembo::client {

using platform::Profile;

namespace {

constexpr const char* SetupSection = "SystemSetup";
constexpr const char* DownloadSection = "Download";

struct IntKey
{
    const char* key;
    int ClientSettings::*field;
};

struct WordKey
{
    const char* key;
    std::uint16_t ClientSettings::*field;
};

// The order of these tables is the order in which Save writes the keys.
constexpr IntKey SetupFlags[] = {
    {"AutoRunByRegedit", &ClientSettings::autoRunByRegedit},
    {"TipUserAfterDownload", &ClientSettings::tipUserAfterDownload},
    {"UseHotKeyDisplay", &ClientSettings::useHotKeyDisplay},
    {"UseHotKeyMode", &ClientSettings::useHotKeyMode},
    {"TipTodayFocus", &ClientSettings::tipTodayFocus},
};
constexpr WordKey HotKeys[] = {
    {"DisplayHotKeyVirtual", &ClientSettings::displayHotKeyVirtual},
    {"DisplayHotKeyModifier", &ClientSettings::displayHotKeyModifier},
    {"ModeHotKeyVirtual", &ClientSettings::modeHotKeyVirtual},
    {"ModeHotKeyModifier", &ClientSettings::modeHotKeyModifier},
};
constexpr IntKey AutoLoginKey = {"AutoLogin", &ClientSettings::autoLogin};
constexpr IntKey DownloadNumbers[] = {
    {"MaxDownloadSpeed", &ClientSettings::maxDownloadSpeed},
    {"MaxConcurrentJob", &ClientSettings::maxConcurrentJob},
    {"MaxUsingDiskSpace", &ClientSettings::maxUsingDiskSpace},
    {"DayOfAuotDelete", &ClientSettings::dayOfAuotDelete},
};

void readInt(const std::string& file, const char* section, const IntKey& key, ClientSettings& record)
{
    record.*key.field =
        static_cast<int>(Profile::getInt(file, section, key.key, record.*key.field));
}

void writeInt(const std::string& file, const char* section, const IntKey& key,
              const ClientSettings& record)
{
    Profile::writeString(file, section, key.key, std::to_string(record.*key.field));
}

} // namespace

std::string ClientSettings::systemSetupPath(const std::string& programFolder)
{
    return programFolder + "XML/SystemSetup.ini";
}

std::string ClientSettings::kemboIniPath(const std::string& programFolder)
{
    return programFolder + "Kembo.ini";
}

ClientSettings ClientSettings::load(const std::string& programFolder)
{
    ClientSettings record;
    const std::string setup = systemSetupPath(programFolder);
    const std::string kembo = kemboIniPath(programFolder);
    for (const auto& key : SetupFlags)
        readInt(setup, SetupSection, key, record);
    for (const auto& key : HotKeys) {
        record.*key.field = static_cast<std::uint16_t>(
            Profile::getInt(setup, SetupSection, key.key, record.*key.field));
    }
    record.dataFolder = WideProfile::getString(kembo, DownloadSection, "Data", programFolder + "data/");
    for (const auto& key : DownloadNumbers)
        readInt(kembo, DownloadSection, key, record);
    readInt(setup, SetupSection, AutoLoginKey, record);
    return record;
}

void ClientSettings::save(const std::string& programFolder) const
{
    const std::string setup = systemSetupPath(programFolder);
    const std::string kembo = kemboIniPath(programFolder);
    for (const auto& key : SetupFlags)
        writeInt(setup, SetupSection, key, *this);
    for (const auto& key : HotKeys)
        Profile::writeString(setup, SetupSection, key.key, std::to_string(this->*key.field));
    writeInt(setup, SetupSection, AutoLoginKey, *this);
    Profile::writeString(kembo, DownloadSection, "Data", dataFolder);
    for (const auto& key : DownloadNumbers)
        writeInt(kembo, DownloadSection, key, *this);
}

} // namespace kembo::client
