#include "DownloadFolder.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kembo::updater::test {
namespace {

namespace fs = std::filesystem;

TEST(DownloadFolder, ReachesFoldersOnlyWithoutLinks)
{
    const ProgramFolder folder;
    fs::create_directories(folder.root() + "/outside");
    fs::create_directories(folder.path() + "Renewo/real");
    fs::create_directory_symlink(folder.root() + "/outside", folder.path() + "Renewo/link");
    fs::create_directory_symlink(folder.root() + "/outside", folder.path() + "Renewo/real/link");
    fs::create_symlink(folder.root() + "/missing", folder.path() + "Renewo/dangling");
    folder.write("Renewo/file", "not a folder");
    DownloadFolder downloads(folder.path());
    ASSERT_TRUE(downloads.ok()) << downloads.problem();

    for (const std::string reachable : {"", "real/", "new/deeper/"})
    {
        const auto opened = downloads.enter(reachable);
        EXPECT_TRUE(opened && opened->ok()) << reachable << ": " << downloads.problem();
        EXPECT_TRUE(fs::is_directory(folder.path() + "Renewo/" + reachable)) << reachable;
    }
    for (const std::string refused : {"link/", "link/below/", "real/link/", "dangling/", "file/", "file/below/"})
    {
        EXPECT_EQ(downloads.enter(refused), std::nullopt) << refused;
        EXPECT_NE(downloads.problem().find("is a link or not a folder"), std::string::npos) << downloads.problem();
    }
    EXPECT_TRUE(fs::is_empty(folder.root() + "/outside"));
}

TEST(DownloadFolder, SweepRemovesOnlyStagedFilesBelowIt)
{
    const ProgramFolder folder;
    folder.write("Renewo/.renewo-abc", "left by a killed run");
    folder.write("Renewo/a/b/.renewo-def", "left deeper");
    folder.write("Renewo/.renewo-kept/inside", "a folder of that name is not a staged file");
    folder.write("Renewo/.hidden", "someone else's");
    folder.write("Renewo/KemboUpdate.exe", "placed");
    fs::create_directories(folder.root() + "/outside");
    std::ofstream(folder.root() + "/outside/.renewo-xyz") << "not below Renewo/";
    fs::create_directory_symlink(folder.root() + "/outside", folder.path() + "Renewo/link");
    DownloadFolder downloads(folder.path());

    EXPECT_EQ(downloads.sweepStagedFiles(), 2u);

    EXPECT_FALSE(folder.exists("Renewo/.renewo-abc"));
    EXPECT_FALSE(folder.exists("Renewo/a/b/.renewo-def"));
    for (const std::string kept : {"Renewo/.renewo-kept/inside", "Renewo/.hidden", "Renewo/KemboUpdate.exe"})
        EXPECT_TRUE(folder.exists(kept)) << kept;
    EXPECT_TRUE(fs::exists(folder.root() + "/outside/.renewo-xyz"));
}

} // namespace
} // namespace kembo::updater::test
