#include "EntryRules.h"

#include <gtest/gtest.h>

namespace kembo::updater {
namespace {

struct NameCase
{
    const char* address;
    std::optional<std::string> name;
};

TEST(EntryRules, FileNameIsTheLastPathComponentOfAWebAddress)
{
    const NameCase cases[] = {
        {"http://example.test/dl/setup.exe", "setup.exe"},
        {"HTTPS://example.test/a/b/Kembo.dat?sig=1#top", "Kembo.dat"},
        {"http://example.test/dl/my%20file.bin", "my%20file.bin"},
        {"http://example.test/a/b/../c.txt", "c.txt"},
        {"http://example.test/dl/", std::nullopt},
        {"http://example.test", std::nullopt},
        {"http://example.test/dl/..", std::nullopt},
        {"http://example.test/dl/.", std::nullopt},
        {"http://example.test/dl/a\\b.exe", std::nullopt},
        {"http://example.test/dl/url", std::nullopt},
        {"http://example.test/dl/NEWVERSION", std::nullopt},
        {"http://example.test/dl/a=b", std::nullopt},
        {"http://example.test/dl/;comment", std::nullopt},
        {"http://example.test/dl/[UpdateWeb]", std::nullopt},
        {"ftp://example.test/setup.exe", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"/dl/setup.exe", std::nullopt},
        {"setup.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(EntryRules::fileNameOf(c.address), c.name) << c.address;
}

struct FolderCase
{
    const char* text;
    std::optional<std::string> folder;
};

TEST(EntryRules, SubFolderStaysBelowTheDownloadFolder)
{
    const FolderCase cases[] = {
        {"", ""},
        {".", ""},
        {"bin\\tools", "bin/tools/"},
        {"bin\\tools\\", "bin/tools/"},
        {"bin/tools", "bin/tools/"},
        {"a\\\\.\\b", "a/b/"},
        {"..a\\b..", "..a/b../"},
        {"..", std::nullopt},
        {"a\\..", std::nullopt},
        {"a/../b", std::nullopt},
        {"\\bin", std::nullopt},
        {"/etc", std::nullopt},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(EntryRules::subFolderOf(c.text), c.folder) << c.text;
}

TEST(EntryRules, RecordsFitOneLineOfTheProfile)
{
    EXPECT_TRUE(EntryRules::isRecordableName("Kembo.dat"));
    EXPECT_FALSE(EntryRules::isRecordableName(" Kembo.dat"));
    EXPECT_FALSE(EntryRules::isRecordableName("Kembo.dat\t"));
    EXPECT_FALSE(EntryRules::isRecordableName("#Kembo.dat"));
    EXPECT_TRUE(EntryRules::isRecordableVersion("4.1.9 beta"));
    EXPECT_FALSE(EntryRules::isRecordableVersion("1\nURL=http://elsewhere.test/"));
    EXPECT_FALSE(EntryRules::isRecordableVersion("1\r"));
}

} // namespace
} // namespace kembo::updater
