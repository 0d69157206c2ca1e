#include "profile/Profile.h"
#include "file/tests/FolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using kembo::platform::Profile;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public kembo::platform::test::FolderTest
{
protected:
    ProfileTest() : FolderTest("kembo-profile") {}

    void SetUp() override
    {
        FolderTest::SetUp();
        file = (dir / "Kembo.ini").string();
    }

    void writeFile(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    std::string readFile() const { return readBytes(file); }

    std::string file;
};

TEST_F(ProfileTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(Profile::getString(file, "Download", "Data", "fallback"), "fallback");
    EXPECT_EQ(Profile::getInt(file, "Download", "Timeout", 30), 30);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProfileTest, ReadsValuesAsTheClassicFunctionsDo)
{
    writeFile("; comment\r\n[download]\r\n  bufferSIZE = 0x4000 \r\nQuoted=\"a b\"\r\nEmpty=\r\n"
              "Number=-42abc\r\nWord=abc\r\n[Other]\r\nTimeout=5\r\n");
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"Download", "BufferSize", "0x4000"},
        {"DOWNLOAD", "quoted", "a b"},
        {"Download", "Empty", ""},
        {"Download", "Timeout", "dflt"},
        {"Other", "timeout", "5"},
        {"Missing", "Timeout", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Profile::getString(file, c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(Profile::getInt(file, "Download", "Number", 7), -42);
    EXPECT_EQ(Profile::getInt(file, "Download", "Word", 7), 0);
    EXPECT_EQ(Profile::getInt(file, "Download", "Absent", 7), 7);
}

TEST_F(ProfileTest, LongValuesAreCutWithoutSplittingCharacters)
{
    const std::string longValue(2000, 'x');
    ASSERT_TRUE(Profile::writeString(file, "S", "Long", longValue));
    EXPECT_EQ(Profile::getString(file, "S", "Long").size(), 1023u);

    // 1022 ASCII bytes then a three-byte character: the character does not fit.
    ASSERT_TRUE(Profile::writeString(file, "S", "Wide", std::string(1022, 'a') + "中"));
    EXPECT_EQ(Profile::getString(file, "S", "Wide"), std::string(1022, 'a'));
}

TEST_F(ProfileTest, WriteCreatesFileAndKeepsOtherLines)
{
    ASSERT_TRUE(Profile::writeString(file, "Download", "Data", "/tmp/data/"));
    EXPECT_EQ(readFile(), "[Download]\nData=/tmp/data/\n");

    writeFile("; keep me\r\n[Download]\r\nData=old\r\n\r\n[Other]\r\nX=1\r\n");
    ASSERT_TRUE(Profile::writeString(file, "download", "DATA", "new"));
    ASSERT_TRUE(Profile::writeString(file, "Download", "P2P", "0"));
    ASSERT_TRUE(Profile::writeString(file, "Third", "K", "v"));
    EXPECT_EQ(readFile(), "; keep me\r\n[Download]\r\nDATA=new\r\nP2P=0\r\n\r\n[Other]\r\nX=1\r\n[Third]\r\nK=v\r\n");
}

TEST_F(ProfileTest, RemovesKeysAndSections)
{
    writeFile("[A]\nx=1\ny=2\n[B]\nz=3\n");
    ASSERT_TRUE(Profile::removeKey(file, "a", "X"));
    ASSERT_TRUE(Profile::removeSection(file, "b"));
    EXPECT_EQ(readFile(), "[A]\ny=2\n");
    EXPECT_TRUE(Profile::removeKey(file, "A", "missing"));
}

TEST_F(ProfileTest, WriteIntoUnwritableFolderFails)
{
    EXPECT_FALSE(Profile::writeString((dir / "no" / "such" / "x.ini").string(), "S", "K", "v"));
}

} // namespace
