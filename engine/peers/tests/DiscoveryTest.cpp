#include "LogRecorder.h"
#include "PeerFixture.h"

#include "peers/HolderLengthVote.h"
#include "peers/PeerDatagram.h"
#include "peers/PeerQueryAnswerer.h"

#include <gtest/gtest.h>

namespace kembo::engine::test {
namespace {

using Strings = std::vector<std::string>;

std::string answerFrom(const std::string& name, const std::string& id, const std::string& address)
{
    return PeerDatagram::answerText(name, id, address, 4096);
}

using DiscoveryTest = PeerFixture;

// The answers come from 127.0.0.1: that is where the holders are, whatever
// address the answers name; only their ports are taken from them.
TEST_F(DiscoveryTest, TwoEnginesAnswerAndTheRotationGoesOwnUrlThenPeers)
{
    auto peers = makePeers();
    peers->addPeer(Own);
    auto query = answerNextQuery({answerFrom(Name, "engine-a", "10.0.0.1:8000"),
                                  answerFrom(Name, "engine-b", "10.0.0.2:8001")});
    EXPECT_EQ(peers->peek(), Own);
    EXPECT_EQ(query.get(), PeerDatagram::queryText(Name, clientId));
    const std::string a = peerUrl("127.0.0.1:8000");
    const std::string b = peerUrl("127.0.0.1:8001");
    EXPECT_TRUE(peers->isHolder(a));
    EXPECT_TRUE(peers->isHolder(b));
    EXPECT_FALSE(peers->isHolder(Own));
    EXPECT_EQ(peers->sources(), (Strings{Own, a, b}));
    EXPECT_EQ((Strings{peers->peek(), peers->peek(), peers->peek()}), (Strings{a, b, Own}));
}

TEST_F(DiscoveryTest, BadRepliesAreLoggedAndDroppedAndDuplicatesAddedOnce)
{
    LogRecorder log({"Peers.queryLAN"});
    const Strings bad = {
        answerFrom(Name, clientId, "10.0.0.9:8000"),                   // this engine itself
        answerFrom("44444444444444444444444444444444.flv", "x", "10.0.0.9:8000"),
        answerFrom("http://origin.test/v.flv", "x", "10.0.0.9:8000"),  // an answer to a source URL
        answerFrom(Name, "x", "127.0.0.1"),                           // no port: unusable
        answerFrom(Name, "x", "evil.example:80"),
        answerFrom(Name, "x", "10.0.0.9:80/../../other"),
        answerFrom(Name, "x", "10.0.0.9:0"),
        "garbage",
    };
    Strings replies = bad;
    replies.push_back(answerFrom(Name, "engine-a", "10.0.0.1:8000"));
    replies.push_back(answerFrom(Name, "engine-a", "10.0.0.1:8000"));
    auto peers = makePeers();
    peers->addPeer(Own);
    auto query = answerNextQuery(replies);
    peers->peek();
    query.get();
    EXPECT_EQ(peers->sources(), (Strings{Own, peerUrl("127.0.0.1:8000")}));
    EXPECT_EQ(log.count("Peers.queryLAN", Poco::Message::PRIO_WARNING, "Reply Bad Query [UDP 127.0.0.1:"),
              static_cast<int>(bad.size()));
    EXPECT_EQ(log.count("Peers.queryLAN", Poco::Message::PRIO_DEBUG, "Reply Query [UDP 127.0.0.1:"), 2);
    EXPECT_EQ(log.count("Peers.queryLAN", Poco::Message::PRIO_INFORMATION, Name + std::string(":") + peerUrl("127.0.0.1:8000")), 1);
    EXPECT_EQ(log.count("Peers.queryLAN", Poco::Message::PRIO_INFORMATION, "Broadcast Query...\n"), 1);
}

TEST_F(DiscoveryTest, AnEngineHearsItsOwnAnswerAsABadReply)
{
    LogRecorder log({"Peers.queryLAN"});
    PeerQueryAnswerer answerer([](const std::string& key) -> std::optional<std::uint64_t> {
        return key == Name ? std::optional<std::uint64_t>(4096) : std::nullopt;
    });
    std::thread monitor([&] { answerer.answerOne(lan); });
    auto peers = makePeers();
    peers->addPeer(Own);
    peers->peek();
    monitor.join();
    EXPECT_EQ(peers->sources(), (Strings{Own}));
    EXPECT_EQ(log.count("Peers.queryLAN", Poco::Message::PRIO_WARNING, "Reply Bad Query [UDP 127.0.0.1:" +
                                                                           std::to_string(lan.address().port()) +
                                                                           "]: " + localAddress),
              1);
}

TEST_F(DiscoveryTest, TrackerPeersFollowLanPeersWithoutDuplicatesOrThisEngine)
{
    struct Case { std::string body; Strings added; };
    const Case cases[] = {
        {"2\n10.0.0.5:8000\n10.0.0.6:8001\n", {"127.0.0.1:8000", "10.0.0.5:8000", "10.0.0.6:8001"}},
        {"3\n127.0.0.1:8000\n10.0.0.5:8000\n10.0.0.5:8000\n", {"127.0.0.1:8000", "10.0.0.5:8000"}},
        {"1\n" + std::string("LOCAL") + "\n", {"127.0.0.1:8000"}},
        {"3 evil.example:80 10.0.0.7:80 10.0.0.8\n", {"127.0.0.1:8000", "10.0.0.7:80"}},
        {"peers 10.0.0.5:8000\n", {"127.0.0.1:8000"}}, // no leading count: nothing
        {"", {"127.0.0.1:8000"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        std::string body = c.body;
        if (const auto at = body.find("LOCAL"); at != std::string::npos)
            body.replace(at, 5, localAddress);
        tracker.setBody(body);
        auto peers = makePeers();
        peers->addPeer(Own);
        auto query = answerNextQuery({answerFrom(Name, "engine-a", "10.0.0.1:8000")});
        peers->peek();
        query.get();
        Strings expected{Own};
        for (const auto& address : c.added)
            expected.push_back(peerUrl(address));
        EXPECT_EQ(peers->sources(), expected);
        ASSERT_FALSE(tracker.targets().empty());
        EXPECT_EQ(tracker.targets().back(), "/?" + std::string(Name) + "@" + clientId + "@" + localAddress);
    }
}

TEST_F(DiscoveryTest, WithNoPeersAndNoTrackerTheFirstPeekGivesTheOwnUrl)
{
    LogRecorder log({"Peers.queryWAN"});
    EngineSettings::instance().tracker = closedEndpoint();
    auto peers = makePeers();
    peers->addPeer(Own);
    EXPECT_EQ(peers->peek(), Own);
    EXPECT_EQ(peers->sources(), (Strings{Own}));
    EXPECT_EQ(log.count("Peers.queryWAN", Poco::Message::PRIO_ERROR, ""), 1);
}

TEST_F(DiscoveryTest, WithPeerExchangeOffNothingIsAskedAndEachQuerySaysSo)
{
    LogRecorder log({"Peers"});
    EngineSettings::instance().p2p = false;
    auto peers = makePeers();
    peers->addPeer(Own);
    EXPECT_EQ(peers->peek(), Own);
    EXPECT_EQ(peers->peek(), Own);
    EXPECT_TRUE(nothingArrivedBefore("marker"));
    EXPECT_TRUE(tracker.targets().empty());
    EXPECT_EQ(log.count("Peers", Poco::Message::PRIO_INFORMATION, "P2P Disabled!"), 2);
}

TEST_F(DiscoveryTest, DiscoveryRunsOnceAndOthersMeanwhileGetTheFirstSource)
{
    auto peers = makePeers();
    peers->addPeer(Own);
    std::thread lanThread([&] {
        Poco::Net::SocketAddress sender;
        PeerDatagram::receive(lan, sender);
        // While the query waits for answers, another connection peeks.
        EXPECT_EQ(peers->peek(), Own);
        PeerDatagram::send(lan, answerFrom(Name, "engine-a", "10.0.0.1:8000"), sender);
    });
    EXPECT_EQ(peers->peek(), Own);
    lanThread.join();
    EXPECT_EQ(peers->peek(), peerUrl("127.0.0.1:8000"));
    EXPECT_EQ(peers->peek(), Own);
    EXPECT_TRUE(nothingArrivedBefore("marker"));
    EXPECT_EQ(tracker.targets().size(), 1u);
}

} // namespace
} // namespace kembo::engine::test

namespace kembo::engine::test {
namespace {

// Copies of another length than the job's are never mixed in: the job's
// length (here the one most holders announce) removes the others, and keeps
// them out of later discoveries. A holder found lying stays out of every
// list of the process.
TEST_F(DiscoveryTest, HoldersOfAnotherLengthAndDistrustedHoldersAreNotSources)
{
    const std::string name = "1123456789abcdef0123456789abcdef.flv";
    auto peers = makePeers(name);
    peers->addPeer(Own);
    auto query = answerNextQuery({PeerDatagram::answerText(name, "engine-a", "10.0.0.1:8000", 1000000),
                                  PeerDatagram::answerText(name, "engine-b", "10.0.0.1:8001", 3000000),
                                  PeerDatagram::answerText(name, "engine-c", "10.0.0.1:8002", 3000000)});
    peers->peek();
    query.get();
    const std::string shortCopy = peerUrl("127.0.0.1:8000", name);
    const std::string b = peerUrl("127.0.0.1:8001", name);
    const std::string c = peerUrl("127.0.0.1:8002", name);
    EXPECT_EQ(peers->sources(), (Strings{Own, shortCopy, b, c}));
    EXPECT_EQ(peers->majorityLength(), 3000000u);
    EXPECT_FALSE(peers->agreesWithLength(shortCopy, 3000000));
    EXPECT_TRUE(peers->agreesWithLength(Own, 3000000)); // announced nothing
    peers->keepLength(3000000);
    EXPECT_EQ(peers->sources(), (Strings{Own, b, c}));

    peers->distrust(b);
    EXPECT_EQ(peers->sources(), (Strings{Own, c}));
    EXPECT_TRUE(Peers::isDistrusted(b));
    EXPECT_FALSE(Peers::isDistrusted(c));

    // A new list of the same data (the job added again) discovers afresh.
    auto again = makePeers(name);
    again->addPeer(Own);
    again->keepLength(3000000);
    auto second = answerNextQuery({PeerDatagram::answerText(name, "engine-a", "10.0.0.1:8000", 1000000),
                                   PeerDatagram::answerText(name, "engine-b", "10.0.0.1:8001", 3000000),
                                   PeerDatagram::answerText(name, "engine-c", "10.0.0.1:8002", 3000000)});
    again->peek();
    second.get();
    EXPECT_EQ(again->sources(), (Strings{Own, c}));
}

TEST(HolderLengthVoteTest, TheMostAnnouncedLengthWinsAndTiesGoToTheLongerCopy)
{
    struct Case
    {
        std::vector<std::uint64_t> announced;
        std::optional<std::uint64_t> majority;
    } cases[] = {
        {{}, std::nullopt},
        {{5}, 5},
        {{1000000, 3000000, 3000000}, 3000000},
        {{1000000, 1000000, 3000000}, 1000000},
        {{3000000, 1000000}, 3000000},
        {{1000000, 3000000, 2000000, 2000000, 3000000}, 3000000},
    };
    for (const auto& c : cases)
    {
        HolderLengthVote vote;
        for (std::size_t i = 0; i < c.announced.size(); ++i)
            vote.announce("holder" + std::to_string(i), c.announced[i]);
        EXPECT_EQ(vote.majority(), c.majority);
    }
    HolderLengthVote vote;
    vote.announce("a", 10);
    vote.announce("a", 20);
    EXPECT_EQ(vote.announced("a"), 20u);
    EXPECT_TRUE(vote.agrees("a", 20));
    EXPECT_FALSE(vote.agrees("a", 10));
    EXPECT_TRUE(vote.agrees("b", 10));
}

} // namespace
} // namespace kembo::engine::test
