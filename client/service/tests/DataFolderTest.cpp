#include "TempFolder.h"

#include "service/DataFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using kembo::client::DataFolder;
using kembo::client::test::TempFolder;

namespace {

constexpr std::uint64_t MiB = 1048576ULL;

void writeFile(const std::string& path, std::size_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Only the engine's own files count: data names and their state files,
// regular files directly in the folder; the user's files, folders and links
// (even named like a download) do not.
TEST(DataFolderTest, ContentsCountTheEnginesOwnFilesOnly)
{
    TempFolder folder;
    const std::string data = folder.path() + "data/";
    const std::string a = "0123456789abcdef0123456789abcdef.flv";
    const std::string b = "fedcba9876543210fedcba9876543210.mp4";
    EXPECT_EQ(DataFolder::size(data), 0u); // missing
    std::filesystem::create_directories(data + "inner");
    EXPECT_EQ(DataFolder::size(data), 0u); // empty
    writeFile(data + a, 1000);
    writeFile(data + a + ".log", 20);
    writeFile(data + b, 4);
    for (const std::string& user : {"notes.txt", ".bashrc", "photo.jpg", ".lock"})
        writeFile(data + user, 100000);
    writeFile(data + "inner/" + a, 5000); // a sub-folder's files are not the folder's
    writeFile(folder.path() + b, 7000);
    std::filesystem::create_symlink(folder.path() + b, data + "00000000000000000000000000000000.flv");
    std::filesystem::create_directories(data + "11111111111111111111111111111111.flv");
    EXPECT_EQ(DataFolder::size(data), 1024u);
    EXPECT_EQ(DataFolder::size(folder.path() + "data"), 1024u); // without the closing slash too
    EXPECT_EQ(DataFolder::contents(data).videos, 2u);
    EXPECT_EQ(DataFolder::size("/nonexistent/kembo/data/"), 0u);
}

TEST(DataFolderTest, OverLimitComparesUnsigned64BitMegabytes)
{
    struct Case
    {
        std::uint64_t bytes;
        int limitMegabytes;
        bool over;
    };
    const Case cases[] = {
        {0, 0, false},
        {1, 0, true},
        {MiB, 1, false},
        {MiB + 1, 1, true},
        {4096 * MiB, 4096, false},
        {4096 * MiB + 1, 4096, true},
        {100 * 1024 * MiB, -1, false}, // a negative limit is huge as unsigned
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<int>::max(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolder::overLimit(c.bytes, c.limitMegabytes), c.over) << c.bytes << " / " << c.limitMegabytes;
}

} // namespace
