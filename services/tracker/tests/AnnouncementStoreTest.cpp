#include "AnnouncementStore.h"

#include <gtest/gtest.h>

#include <sstream>

using kembo::tracker::AnnouncementStore;
using namespace std::chrono_literals;

namespace {

const std::string A = "0123456789abcdef0123456789abcdef.flv";
const std::string B = "fedcba9876543210fedcba9876543210.mp4";

class AnnouncementStoreTest : public ::testing::Test
{
protected:
    AnnouncementStore::Limits limits(std::size_t perName, std::size_t total)
    {
        AnnouncementStore::Limits result;
        result.timeToLive = 60s;
        result.perName = perName;
        result.total = total;
        return result;
    }

    AnnouncementStore::Clock::time_point at(std::chrono::seconds offset) const
    {
        return _start + offset;
    }

    // "addr addr ..." of the holders of `name` at `offset`.
    static std::string holders(AnnouncementStore& store, const std::string& name, AnnouncementStore::Clock::time_point when)
    {
        std::ostringstream text;
        for (const std::string& address : store.holders(name, when))
            text << address << " ";
        return text.str();
    }

    const AnnouncementStore::Clock::time_point _start = AnnouncementStore::Clock::now();
};

using Outcome = AnnouncementStore::Outcome;

} // namespace

TEST_F(AnnouncementStoreTest, AnnouncesQueriesAndWithdraws)
{
    AnnouncementStore store(limits(8, 100));
    EXPECT_EQ(holders(store, A, at(0s)), "");
    EXPECT_EQ(store.announce(A, "id1", "10.0.0.1:8000", at(0s)), Outcome::Stored);
    EXPECT_EQ(store.announce(A, "id2", "10.0.0.2:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store.announce(B, "id1", "10.0.0.1:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store.announce(A, "id1", "10.0.0.1:8000", at(2s)), Outcome::Refreshed);
    EXPECT_EQ(holders(store, A, at(2s)), "10.0.0.2:8000 10.0.0.1:8000 ");
    EXPECT_EQ(holders(store, B, at(2s)), "10.0.0.1:8000 ");
    EXPECT_EQ(store.size(at(2s)), 3u);

    // only the identifier that announced an entry may withdraw it
    EXPECT_EQ(store.withdraw(A, "id2", "10.0.0.1:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store.withdraw(A, "id1", "10.0.0.9:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store.withdraw(B, "id1", "10.0.0.2:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store.withdraw(A, "id1", "10.0.0.1:8000", at(3s)), Outcome::Removed);
    EXPECT_EQ(store.withdraw(A, "id1", "10.0.0.1:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(holders(store, A, at(3s)), "10.0.0.2:8000 ");
    EXPECT_EQ(holders(store, B, at(3s)), "10.0.0.1:8000 ");
}

TEST_F(AnnouncementStoreTest, ARestartedEngineTakesOverItsAddress)
{
    AnnouncementStore store(limits(8, 100));
    store.announce(A, "old", "10.0.0.1:8000", at(0s));
    EXPECT_EQ(store.announce(A, "new", "10.0.0.1:8000", at(1s)), Outcome::Refreshed);
    EXPECT_EQ(store.withdraw(A, "old", "10.0.0.1:8000", at(2s)), Outcome::NotFound);
    EXPECT_EQ(store.withdraw(A, "new", "10.0.0.1:8000", at(2s)), Outcome::Removed);
}

TEST_F(AnnouncementStoreTest, EntriesExpireUnlessAnnouncedAgain)
{
    AnnouncementStore store(limits(8, 100));
    store.announce(A, "id1", "10.0.0.1:8000", at(0s));
    store.announce(A, "id2", "10.0.0.2:8000", at(0s));
    store.announce(A, "id2", "10.0.0.2:8000", at(50s));
    EXPECT_EQ(holders(store, A, at(59s)), "10.0.0.1:8000 10.0.0.2:8000 ");
    EXPECT_EQ(holders(store, A, at(60s)), "10.0.0.2:8000 ");
    EXPECT_EQ(store.size(at(60s)), 1u);
    EXPECT_EQ(holders(store, A, at(110s)), "");
    EXPECT_EQ(store.size(at(110s)), 0u);
}

TEST_F(AnnouncementStoreTest, BoundsRefuseNewAddressesButRefreshKnownOnes)
{
    AnnouncementStore store(limits(2, 3));
    EXPECT_EQ(store.announce(A, "id", "10.0.0.1:8000", at(0s)), Outcome::Stored);
    EXPECT_EQ(store.announce(A, "id", "10.0.0.2:8000", at(0s)), Outcome::Stored);
    EXPECT_EQ(store.announce(A, "id", "10.0.0.3:8000", at(0s)), Outcome::Full);
    EXPECT_EQ(store.announce(A, "id", "10.0.0.1:8000", at(1s)), Outcome::Refreshed);
    EXPECT_EQ(store.announce(B, "id", "10.0.0.1:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store.announce(B, "id", "10.0.0.2:8000", at(1s)), Outcome::Full);
    EXPECT_EQ(store.size(at(1s)), 3u);
    EXPECT_EQ(holders(store, A, at(1s)), "10.0.0.2:8000 10.0.0.1:8000 ");

    // room comes back when entries expire or are withdrawn
    EXPECT_EQ(store.withdraw(B, "id", "10.0.0.1:8000", at(2s)), Outcome::Removed);
    EXPECT_EQ(store.announce(B, "id", "10.0.0.2:8000", at(2s)), Outcome::Stored);
    EXPECT_EQ(store.announce(A, "id", "10.0.0.3:8000", at(61s)), Outcome::Stored);
}
