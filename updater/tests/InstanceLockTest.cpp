/*
 * Checks that an InstanceLock on a folder excludes a second one, that the hold ends with the
 * object, and that a folder or planted file which cannot serve as a lock leaves it not held, with
 * a problem text. These tests lock inside a ProgramFolder of their own, so they do not compete
 * with each other. The last test needs no folder and sets environment variables to see which
 * folder is the default.
 */
#include "InstanceLock.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace kembo::updater::test {
namespace {

TEST(InstanceLock, OneHolderAtATime)
{
    const ProgramFolder folder;
    {
        const InstanceLock first(folder.lockFolder());
        ASSERT_TRUE(first.held()) << first.problem();
        // The trailing "/" spells the same folder differently; the second lock must still collide,
        // even within one process.
        const InstanceLock second(folder.lockFolder() + "/");
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.problem(), "another instance is running");
    }
    // Both earlier locks ended with the block, so the folder must be free again.
    const InstanceLock again(folder.lockFolder());
    EXPECT_TRUE(again.held()) << again.problem();
}

TEST(InstanceLock, UnusableFolderHoldsNothing)
{
    const ProgramFolder folder;
    const InstanceLock lock(folder.root() + "/missing");
    EXPECT_FALSE(lock.held());
    EXPECT_NE(lock.problem().find("missing"), std::string::npos) << lock.problem();
}

TEST(InstanceLock, OnlyARegularFileIsALock)
{
    namespace fs = std::filesystem;
    const ProgramFolder folder;
    // This has to be the very path InstanceLock uses, or the planted objects would lie beside it
    // and the lock would succeed.
    const std::string lock = folder.lockFolder() + "/" + InstanceLock::Name + ".lock";
    // The link's target folder exists but its file does not, so a lock that followed the link
    // could create the file. The check after the loop shows that it did not.
    fs::create_directories(folder.root() + "/target");
    const std::vector<std::pair<const char*, std::function<void()>>> planted = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); }},
        {"folder", [&] { fs::create_directory(lock); }},
        {"link", [&] { fs::create_symlink(folder.root() + "/target/file", lock); }},
    };
    for (const auto& [what, plant] : planted)
    {
        plant();
        // A FIFO opened for reading would wait for a writer here.
        const InstanceLock refused(folder.lockFolder());
        EXPECT_FALSE(refused.held()) << what;
        EXPECT_FALSE(refused.problem().empty()) << what;
        // Removes a link itself, not its target, and clears the path for the next row and for the
        // final lock, which must succeed.
        fs::remove(lock);
    }
    EXPECT_FALSE(fs::exists(folder.root() + "/target/file"));
    EXPECT_TRUE(InstanceLock(folder.lockFolder()).held());
}

TEST(InstanceLock, LivesInTheUsersRuntimeFolder)
{
    ::unsetenv("RENEWO_LOCK_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The order of choice is RENEWO_LOCK_DIR, then XDG_RUNTIME_DIR, then "/tmp"; each step below
    // sets a variable that outranks the result before it.
    EXPECT_EQ(InstanceLock::defaultFolder(), "/tmp");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(InstanceLock::defaultFolder(), "/run/user/1000");
    ::setenv("RENEWO_LOCK_DIR", "/somewhere/else", 1);
    EXPECT_EQ(InstanceLock::defaultFolder(), "/somewhere/else");
}

} // namespace
} // namespace kembo::updater::test
