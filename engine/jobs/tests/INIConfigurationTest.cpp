#include "jobs/INIConfiguration.h"

#include "TempFolder.h"

#include <Poco/AutoPtr.h>

#include <gtest/gtest.h>

#include <fstream>

using kembo::engine::INIConfiguration;
using kembo::engine::test::TempFolder;

namespace {

TEST(INIConfigurationTest, ReadsOneSectionCutsLongValuesAndTreatsEmptyAsAbsent)
{
    TempFolder folder("kembo-iniconfig");
    const std::string ini = folder.path() + "Kembo.ini";
    std::ofstream(ini) << "[Other]\nTimeout=1\n[download]\ntimeout=7\nEmpty=\nLong=" << std::string(2000, 'v')
                       << "\n";
    Poco::AutoPtr<INIConfiguration> config(new INIConfiguration(ini, "Download"));
    EXPECT_EQ(config->getInt("Timeout", 30), 7);
    EXPECT_EQ(config->getString("Empty", "dflt"), "dflt");
    EXPECT_FALSE(config->has("Empty"));
    EXPECT_FALSE(config->has("Missing"));
    EXPECT_EQ(config->getString("Long", ""), std::string(1023, 'v'));
}

TEST(INIConfigurationTest, WritesGoToTheFileAndFailuresAreIgnored)
{
    TempFolder folder("kembo-iniconfig");
    const std::string ini = folder.path() + "Kembo.ini";
    Poco::AutoPtr<INIConfiguration> config(new INIConfiguration(ini, "Download"));
    config->setString("Data", "/tmp/x/");
    Poco::AutoPtr<INIConfiguration> reader(new INIConfiguration(ini, "Download"));
    EXPECT_EQ(reader->getString("Data", ""), "/tmp/x/");

    Poco::AutoPtr<INIConfiguration> nowhere(new INIConfiguration(folder.path() + "no/Kembo.ini", "Download"));
    EXPECT_NO_THROW(nowhere->setString("Data", "/tmp/x/"));
    EXPECT_EQ(nowhere->getString("Data", "dflt"), "dflt");
}

TEST(INIConfigurationTest, KeysCannotBeListed)
{
    TempFolder folder("kembo-iniconfig");
    const std::string ini = folder.path() + "Kembo.ini";
    std::ofstream(ini) << "[Download]\nTimeout=7\n";
    Poco::AutoPtr<INIConfiguration> config(new INIConfiguration(ini, "Download"));
    Poco::Util::AbstractConfiguration::Keys keys;
    config->keys(keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(config->has("Timeout"));
}

} // namespace
