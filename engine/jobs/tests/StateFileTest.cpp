#include "jobs/StateFile.h"

#include "TempFolder.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <fstream>

using kembo::engine::StateFile;
using kembo::engine::test::TempFolder;
using kembo::engine::test::contentOf;

namespace {

TEST(StateFileTest, EverySaveLeavesExactlyTheLineAndALineFeed)
{
    TempFolder folder("kembo-statefile");
    const std::string path = folder.path() + "x.flv.log";
    StateFile file(path);
    EXPECT_EQ(file.path(), path);
    const char* lines[] = {
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..300:START..1000:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 6442450944 1 0:COMPLETE..4294967396:START..6442450944:COMPLETE..",
        "",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..", // same length again
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..300:WAIT..1000:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..300:WAIT..1000:COMPLETE.",
    };
    for (const char* line : lines)
    {
        file.save(line);
        EXPECT_EQ(contentOf(path), std::string(line) + "\n");
        EXPECT_EQ(StateFile::readFirstLine(path), line);
    }
}

TEST(StateFileTest, ReplacesAnOlderLongerFileAndReopensAfterClose)
{
    TempFolder folder("kembo-statefile");
    const std::string path = folder.path() + "x.flv.log";
    std::ofstream(path) << std::string(500, 'x') << "\nsecond line\n";
    StateFile file(path);
    file.save("short");
    EXPECT_EQ(contentOf(path), "short\n");
    file.close();
    file.close();
    std::remove(path.c_str());
    file.save("again");
    EXPECT_EQ(contentOf(path), "again\n");
}

TEST(StateFileTest, FailureNamesThePath)
{
    TempFolder folder("kembo-statefile");
    const std::string path = folder.path() + "missing/x.flv.log";
    StateFile file(path);
    try
    {
        file.save("line");
        FAIL() << "saved into a missing folder";
    }
    catch (const Poco::FileException& e)
    {
        EXPECT_NE(e.message().find(path), std::string::npos) << e.displayText();
    }
}

TEST(StateFileTest, FirstLineOfMissingEmptyAndLongerFiles)
{
    TempFolder folder("kembo-statefile");
    const std::string path = folder.path() + "f.log";
    EXPECT_EQ(StateFile::readFirstLine(path), "");
    std::ofstream(path).close();
    EXPECT_EQ(StateFile::readFirstLine(path), "");
    std::ofstream(path) << "first word rest\nsecond\n";
    EXPECT_EQ(StateFile::readFirstLine(path), "first word rest");
    std::ofstream(path) << "no line feed";
    EXPECT_EQ(StateFile::readFirstLine(path), "no line feed");
}

} // namespace
