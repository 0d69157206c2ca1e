/*
 * Holds the in-memory and the Redis store to the same behaviour by running each case on both. A
 * test makes its store through the fixture, passes in explicit times instead of sleeping, and
 * compares outcomes, holder lists and sizes. The Redis runs share one server that is emptied
 * whenever a store is made, so a second store made within a test would wipe the entries of the
 * first.
 */
#include "RedisServer.h"
#include "StoreDriver.h"

#include <gtest/gtest.h>

using kembo::tracker::AnnouncementStore;
using kembo::tracker::test::RedisServer;
using kembo::tracker::test::StoreDriver;
using namespace std::chrono_literals;

namespace {

const std::string A = "0123456789abcdef0123456789abcdef.flv";
const std::string B = "fedcba9876543210fedcba9876543210.mp4";

using Outcome = AnnouncementStore::Outcome;

// Every case runs on both stores: "memory" and "redis".
class AnnouncementStoreTest : public ::testing::TestWithParam<std::string>
{
protected:
    // Entries live 60 seconds in every store made here, which the expiry cases count on. The
    // default perHost of 1000 lies far above what the small cases announce, so only the bounds a
    // case passes itself can refuse anything.
    std::unique_ptr<StoreDriver> store(std::size_t perName, std::size_t total, std::size_t perHost = 1000)
    {
        AnnouncementStore::Limits limits;
        limits.timeToLive = 60s;
        limits.perName = perName;
        limits.perHost = perHost;
        limits.total = total;
        std::optional<kembo::tracker::RedisEndpoint> redis;
        // Only "redis" is compared, so any other parameter value would run on the in-memory store.
        if (GetParam() == "redis")
            redis = RedisServer::emptied().endpoint();
        return std::make_unique<StoreDriver>(limits, redis);
    }

    // Whole milliseconds, as Redis keeps them.
    AnnouncementStore::Clock::time_point at(std::chrono::seconds offset) const
    {
        return _start + offset;
    }

    // Read once per test, so all offsets within a test count from the same moment.
    const AnnouncementStore::Clock::time_point _start =
        std::chrono::time_point_cast<std::chrono::milliseconds>(AnnouncementStore::Clock::now());
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, AnnouncementStoreTest, ::testing::Values("memory", "redis"));

TEST_P(AnnouncementStoreTest, AnnouncesQueriesAndWithdraws)
{
    auto store = this->store(8, 100);
    EXPECT_EQ(store->holders(A, at(0s)), "");
    EXPECT_EQ(store->announce(A, "id1", "10.0.0.1:8000", at(0s)), Outcome::Stored);
    EXPECT_EQ(store->announce(A, "id2", "10.0.0.2:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store->announce(B, "id1", "10.0.0.1:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store->announce(A, "id1", "10.0.0.1:8000", at(2s)), Outcome::Refreshed);
    EXPECT_EQ(store->holders(A, at(2s)), "10.0.0.2:8000 10.0.0.1:8000 ");
    EXPECT_EQ(store->holders(B, at(2s)), "10.0.0.1:8000 ");
    // Size counts pairs of name and address: two under A and one under B, although B's address is
    // also listed under A.
    EXPECT_EQ(store->size(at(2s)), 3u);

    // only the identifier that announced an entry may withdraw it
    EXPECT_EQ(store->withdraw(A, "id2", "10.0.0.1:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store->withdraw(A, "id1", "10.0.0.9:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store->withdraw(B, "id1", "10.0.0.2:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store->withdraw(A, "id1", "10.0.0.1:8000", at(3s)), Outcome::Removed);
    // Withdrawing twice is harmless: the second call finds nothing and leaves the other entries
    // alone.
    EXPECT_EQ(store->withdraw(A, "id1", "10.0.0.1:8000", at(3s)), Outcome::NotFound);
    EXPECT_EQ(store->holders(A, at(3s)), "10.0.0.2:8000 ");
    EXPECT_EQ(store->holders(B, at(3s)), "10.0.0.1:8000 ");
    EXPECT_EQ(store->size(at(3s)), 2u);
}

TEST_P(AnnouncementStoreTest, AnnouncedAtOneMomentComeInAddressOrder)
{
    auto store = this->store(8, 100);
    // Announced out of order on purpose, so that a store which merely kept arrival order would
    // fail.
    for (const char* address : {"10.0.0.3:8000", "10.0.0.1:9000", "10.0.0.2:8000"})
        store->announce(A, "id", address, at(5s));
    // This address sorts lowest but is expected last, because the time of announcement counts
    // before the address.
    store->announce(A, "id", "10.0.0.0:8000", at(6s));
    EXPECT_EQ(store->holders(A, at(6s)), "10.0.0.1:9000 10.0.0.2:8000 10.0.0.3:8000 10.0.0.0:8000 ");
}

TEST_P(AnnouncementStoreTest, ARestartedEngineTakesOverItsAddress)
{
    auto store = this->store(8, 100);
    store->announce(A, "old", "10.0.0.1:8000", at(0s));
    // The address is the key within a name: a new identifier refreshes the existing entry and
    // becomes its owner, so the old identifier can no longer withdraw it.
    EXPECT_EQ(store->announce(A, "new", "10.0.0.1:8000", at(1s)), Outcome::Refreshed);
    EXPECT_EQ(store->withdraw(A, "old", "10.0.0.1:8000", at(2s)), Outcome::NotFound);
    EXPECT_EQ(store->withdraw(A, "new", "10.0.0.1:8000", at(2s)), Outcome::Removed);
}

TEST_P(AnnouncementStoreTest, EntriesExpireUnlessAnnouncedAgain)
{
    auto store = this->store(8, 100);
    store->announce(A, "id1", "10.0.0.1:8000", at(0s));
    store->announce(A, "id2", "10.0.0.2:8000", at(0s));
    // Refreshing at 50s restarts the 60 seconds, so this entry lasts until 110s while the other
    // one ends at 60s.
    store->announce(A, "id2", "10.0.0.2:8000", at(50s));
    EXPECT_EQ(store->holders(A, at(59s)), "10.0.0.1:8000 10.0.0.2:8000 ");
    // The end is exclusive: an entry aged 59 seconds is listed, one aged exactly 60 seconds is
    // gone.
    EXPECT_EQ(store->holders(A, at(60s)), "10.0.0.2:8000 ");
    EXPECT_EQ(store->size(at(60s)), 1u);
    // an expired entry cannot be withdrawn, and its address may be announced anew
    EXPECT_EQ(store->withdraw(A, "id1", "10.0.0.1:8000", at(61s)), Outcome::NotFound);
    EXPECT_EQ(store->holders(A, at(110s)), "");
    EXPECT_EQ(store->size(at(110s)), 0u);
    EXPECT_EQ(store->announce(A, "id1", "10.0.0.1:8000", at(111s)), Outcome::Stored);
}

TEST_P(AnnouncementStoreTest, BoundsRefuseNewAddressesButRefreshKnownOnes)
{
    // Two places per name and three in total.
    auto store = this->store(2, 3);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.1:8000", at(0s)), Outcome::Stored);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.2:8000", at(0s)), Outcome::Stored);
    // The bound per name refuses this one, as A already has its two and the total is only 2 of 3.
    EXPECT_EQ(store->announce(A, "id", "10.0.0.3:8000", at(0s)), Outcome::Full);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.1:8000", at(1s)), Outcome::Refreshed);
    EXPECT_EQ(store->announce(B, "id", "10.0.0.1:8000", at(1s)), Outcome::Stored);
    // B still has a free place of its own, so it is the total that refuses: two under A and one
    // under B make 3.
    EXPECT_EQ(store->announce(B, "id", "10.0.0.2:8000", at(1s)), Outcome::Full);
    EXPECT_EQ(store->size(at(1s)), 3u);
    EXPECT_EQ(store->holders(A, at(1s)), "10.0.0.2:8000 10.0.0.1:8000 ");

    // room comes back when entries expire or are withdrawn
    EXPECT_EQ(store->withdraw(B, "id", "10.0.0.1:8000", at(2s)), Outcome::Removed);
    EXPECT_EQ(store->announce(B, "id", "10.0.0.2:8000", at(2s)), Outcome::Stored);
    // At 61s both of A's entries have expired, the one refreshed at 1s just now. B's entry from 2s
    // is still alive, so the total is 1 of 3.
    EXPECT_EQ(store->announce(A, "id", "10.0.0.3:8000", at(61s)), Outcome::Stored);
}

TEST_P(AnnouncementStoreTest, OneHostCannotTakeEveryPlace)
{
    // Eight places per name, five in total, three per host.
    auto store = this->store(8, 5, 3);
    // The ports differ but the host is the same, so these three use up its share.
    for (const char* port : {"8000", "8001", "8002"})
        EXPECT_EQ(store->announce(A, "id", std::string("10.0.0.1:") + port, at(0s)), Outcome::Stored) << port;
    // The host's places are counted across names: B is empty, yet the host already holds three
    // under A. A refresh takes no new place and still passes.
    EXPECT_EQ(store->announce(B, "id", "10.0.0.1:8000", at(0s)), Outcome::Full);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.1:8000", at(1s)), Outcome::Refreshed);
    EXPECT_EQ(store->announce(B, "id", "10.0.0.2:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.2:8000", at(1s)), Outcome::Stored);
    // the total bound still holds for everyone
    EXPECT_EQ(store->announce(A, "id", "10.0.0.3:8000", at(1s)), Outcome::Full);
    // Leaves the host with two places and the store with four, so one more announcement fits both
    // bounds.
    EXPECT_EQ(store->withdraw(A, "id", "10.0.0.1:8002", at(2s)), Outcome::Removed);
    EXPECT_EQ(store->announce(B, "id", "10.0.0.1:8000", at(2s)), Outcome::Stored);
}

// The default bounds: one address announcing 110,000 names (more than the
// tracker holds) takes its 4,096 places and leaves the rest to others.
TEST_P(AnnouncementStoreTest, AFloodFromOneAddressLeavesRoomForOthers)
{
    std::optional<kembo::tracker::RedisEndpoint> redis;
    if (GetParam() == "redis")
        redis = RedisServer::emptied().endpoint();
    auto store = std::make_unique<StoreDriver>(AnnouncementStore::Limits{}, redis);
    constexpr int Names = 110000;
    constexpr int Batch = 1000; // in flight at once, as from many engines
    int stored = 0;
    int answered = 0;
    for (int i = 0; i < Names; ++i)
    {
        char name[64];
        // Gives each number its own well-formed name: 32 lowercase hex digits and an extension, so
        // 255 ends in "ff.flv". That is 36 characters, well within the buffer.
        std::snprintf(name, sizeof name, "%032x.flv", i);
        // Goes to the store itself, because the driver's own announce waits for each answer and
        // would never have more than one request in flight.
        store->store().announce(name, "id", "10.0.0.1:8000", at(0s), [&](Outcome outcome) {
            ++answered;
            stored += outcome == Outcome::Stored;
        });
        // Names is a multiple of Batch, so the last wait falls on the last name and every answer
        // is in before the totals are compared.
        if ((i + 1) % Batch == 0)
            ASSERT_TRUE(store->runUntil([&] { return answered == i + 1; })) << i;
    }
    EXPECT_EQ(stored, 4096);
    EXPECT_EQ(store->announce(A, "id", "10.0.0.2:8000", at(1s)), Outcome::Stored);
    EXPECT_EQ(store->holders(A, at(1s)), "10.0.0.2:8000 ");
    // The 4096 places of the flooding host plus the one entry from 10.0.0.2.
    EXPECT_EQ(store->size(at(1s)), 4097u);
}
