#include "file/DurableFile.h"
#include "file/tests/FolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using kembo::platform::DurableFile;
namespace fs = std::filesystem;

namespace {

class DurableFileTest : public kembo::platform::test::FolderTest
{
protected:
    DurableFileTest() : FolderTest("kembo-durable") {}

    std::string names() const { return kembo::platform::test::folderNames(dir); }
};

} // namespace

TEST_F(DurableFileTest, ReplacesTheWholeFileOrLeavesItAsItWas)
{
    struct Case
    {
        const char* name;
        const char* before; ///< nullptr: missing; "/": a folder with a file in it
        bool replaced;
        const char* folderAfter;
    };
    const Case cases[] = {
        {"new.ini", nullptr, true, "new.ini"},
        {"old.ini", "[a]\nk=1\n", true, "old.ini"},
        {"empty.ini", "", true, "empty.ini"},
        {"taken.ini", "/", false, "taken.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path path = dir / c.name;
        if (c.before && std::string(c.before) == "/") {
            fs::create_directories(path);
            std::ofstream(path / "inside") << "x";
        } else if (c.before) {
            std::ofstream(path, std::ios::binary) << c.before;
        }
        EXPECT_EQ(DurableFile::replace(path.string(), "[b]\r\nk=2\r\n"), c.replaced);
        EXPECT_EQ(names(), c.folderAfter) << "no temporary file is left behind";
        if (c.replaced)
            EXPECT_EQ(readBytes(path), "[b]\r\nk=2\r\n");
        else
            EXPECT_EQ(readBytes(path / "inside"), "x");
    }
}

TEST_F(DurableFileTest, ANewFileTakesTheModeAndAMissingFolderFails)
{
    const fs::path secret = dir / "account.dat";
    ASSERT_TRUE(DurableFile::replace(secret.string(), "s", 0600));
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(DurableFile::replace((dir / "missing" / "a.ini").string(), "x"));
    EXPECT_TRUE(DurableFile::syncFolderOf(secret.string()));
    EXPECT_FALSE(DurableFile::syncFolderOf((dir / "missing" / "a.ini").string()));
}
