#include "InstanceLock.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

namespace kembo::updater::test {
namespace {

TEST(InstanceLock, OneHolderAtATime)
{
    const ProgramFolder folder;
    {
        const InstanceLock first(folder.lockFolder());
        ASSERT_TRUE(first.held()) << first.problem();
        const InstanceLock second(folder.lockFolder() + "/");
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.problem(), "another instance is running");
    }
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

} // namespace
} // namespace kembo::updater::test
