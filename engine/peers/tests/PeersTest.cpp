#include "PeerFixture.h"

#include "peers/Peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kembo::engine::Peers;

namespace kembo::engine::test {
namespace {

const std::string PeerA = "http://127.0.0.1:8002/0123456789abcdef0123456789abcdef.flv";
const std::string PeerB = "http://127.0.0.1:8003/0123456789abcdef0123456789abcdef.flv";

void addAll(Peers& peers, const std::vector<std::string>& urls)
{
    for (const auto& url : urls)
        peers.addPeer(url);
}

std::vector<std::string> peekTimes(Peers& peers, int count)
{
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i)
        seen.push_back(peers.peek());
    return seen;
}

// Discovery runs on the first peek of each list; here nobody answers and the
// tracker knows nobody, so the lists hold only what the tests add.
using PeersTest = PeerFixture;

TEST_F(PeersTest, PeekHandsOutTheSourcesInRotation)
{
    auto peers = makePeers();
    addAll(*peers, {Own, PeerA, PeerB});
    EXPECT_EQ(peers->dataName(), Name);
    EXPECT_EQ(peekTimes(*peers, 7), (std::vector<std::string>{Own, PeerA, PeerB, Own, PeerA, PeerB, Own}));
}

TEST_F(PeersTest, AddPeerKeepsOrderAndSkipsDuplicates)
{
    auto peers = makePeers();
    addAll(*peers, {Own, PeerA, Own, PeerB, PeerA});
    EXPECT_EQ(peers->sources(), (std::vector<std::string>{Own, PeerA, PeerB}));
}

TEST_F(PeersTest, EmptyListGivesTheEmptyText)
{
    auto peers = makePeers("x.flv");
    EXPECT_EQ(peers->peek(), "");
    EXPECT_EQ(peers->peek(), "");
    peers->addPeer(Own);
    EXPECT_EQ(peers->peek(), Own);
}

TEST_F(PeersTest, RemoveLeavesTheRotationPositionWhereItWas)
{
    struct Case { std::vector<std::string> sources; int peeksBefore; std::string removed; std::vector<std::string> after; };
    const Case cases[] = {
        // The next one to hand out goes: its successor moves into its place.
        {{Own, PeerA, PeerB}, 1, PeerA, {PeerB, Own, PeerB}},
        // One already handed out goes: the position counts in the shorter list.
        {{Own, PeerA, PeerB}, 2, Own, {PeerA, PeerB, PeerA}},
        {{Own, PeerA, PeerB}, 0, PeerB, {Own, PeerA, Own}},
        {{Own}, 1, Own, {"", ""}},
        {{Own, PeerA}, 1, "http://127.0.0.1:9/absent.flv", {PeerA, Own}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.removed + " after " + std::to_string(c.peeksBefore));
        auto peers = makePeers();
        addAll(*peers, c.sources);
        peekTimes(*peers, c.peeksBefore);
        peers->remove(c.removed);
        EXPECT_EQ(peekTimes(*peers, static_cast<int>(c.after.size())), c.after);
    }
}

TEST_F(PeersTest, ConnectionsShareTheListSafely)
{
    auto peers = makePeers();
    addAll(*peers, {Own, PeerA, PeerB});
    std::atomic<int> empty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&peers, &empty, t] {
            for (int i = 0; i < 2000; ++i)
            {
                const std::string url = peers->peek();
                if (url.empty())
                    ++empty;
                if (t == 0 && i % 100 == 0)
                    peers->remove(PeerB);
                if (t == 1 && i % 100 == 50)
                    peers->addPeer(PeerB);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(empty, 0);
    const auto left = peers->sources();
    EXPECT_EQ(std::vector<std::string>(left.begin(), left.begin() + 2), (std::vector<std::string>{Own, PeerA}));
}

} // namespace
} // namespace kembo::engine::test
