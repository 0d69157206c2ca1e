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

TEST(DataFolderTest, SizeCountsTheFilesDirectlyInTheFolder)
{
    TempFolder folder;
    const std::string data = folder.path() + "data/";
    EXPECT_EQ(DataFolder::size(data), 0u); // missing
    std::filesystem::create_directories(data + "inner");
    EXPECT_EQ(DataFolder::size(data), 0u); // empty
    writeFile(data + "a.flv", 1000);
    writeFile(data + "b.flv", 24);
    writeFile(data + "inner/c.flv", 5000); // a sub-folder's files are not the folder's
    EXPECT_EQ(DataFolder::size(data), 1024u);
    EXPECT_EQ(DataFolder::size(folder.path() + "data"), 1024u); // without the closing slash too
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
