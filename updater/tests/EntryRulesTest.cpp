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
        {"http://example.test/dl/manifestserial", std::nullopt},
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
}

TEST(EntryRules, VersionsReadBackAsWritten)
{
    const std::pair<std::string, bool> cases[] = {
        {"4.1.9 beta", true},
        {"", true},
        {"a\"quoted\"word", true},
        {std::string(1023, '9'), true},
        {std::string(1024, '9'), false},
        {"1\nURL=http://elsewhere.test/", false},
        {"1\r", false},
        {" 1", false},
        {"1\t", false},
        {"\"1\"", false},
        {"'1'", false},
        {"\"1", false},
    };
    for (const auto& [version, recordable] : cases)
        EXPECT_EQ(EntryRules::isRecordableVersion(version), recordable) << version;
}

TEST(EntryRules, DigestAndSizeOfAnEntry)
{
    const std::string digest(64, 'a');
    EXPECT_EQ(EntryRules::digestOf(std::string(64, 'A')), digest);
    EXPECT_EQ(EntryRules::digestOf("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef"),
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                  " " + std::string(63, 'a')})
        EXPECT_EQ(EntryRules::digestOf(bad), std::nullopt) << bad;

    EXPECT_EQ(EntryRules::byteLimitOf(""), EntryRules::DefaultMaxFileBytes);
    EXPECT_EQ(EntryRules::byteLimitOf("0"), 0u);
    EXPECT_EQ(EntryRules::byteLimitOf("18446744073709551615"), 18446744073709551615u);
    for (const std::string bad : {"-1", "+1", " 1", "1 ", "1e3", "0x10", "18446744073709551616"})
        EXPECT_EQ(EntryRules::byteLimitOf(bad), std::nullopt) << bad;
}

} // namespace
} // namespace kembo::updater
