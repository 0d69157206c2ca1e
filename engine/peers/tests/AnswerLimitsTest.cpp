// The bounds on peer query answers: token buckets per source and in total,
// and the networks whose queries are answered at all.

#include "PeerFixture.h"

#include "peers/AnswerRateLimit.h"
#include "peers/LocalNetworks.h"
#include "peers/PeerDatagram.h"
#include "peers/PeerQueryAnswerer.h"
#include "peers/TokenBucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace kembo::engine::test {
namespace {

using Clock = TokenBucket::Clock;
using namespace std::chrono_literals;
using Poco::Net::IPAddress;

TEST(TokenBucket, AllowsTheBurstThenTheRate)
{
    const Clock::time_point start;
    TokenBucket bucket(10, 3, start);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bucket.take(start)) << i;
    EXPECT_FALSE(bucket.take(start));
    EXPECT_FALSE(bucket.take(start + 50ms));
    EXPECT_TRUE(bucket.take(start + 100ms));
    EXPECT_FALSE(bucket.take(start + 100ms));
    // Idle time refills no further than the burst.
    EXPECT_FALSE(bucket.isFull(start + 200ms));
    EXPECT_TRUE(bucket.isFull(start + 10s));
    int taken = 0;
    while (bucket.take(start + 10s))
        ++taken;
    EXPECT_EQ(taken, 3);
}

TEST(AnswerRateLimit, OneSourceCannotUseUpTheTotal)
{
    const Clock::time_point start;
    AnswerRates rates;
    rates.perSourcePerSecond = 1;
    rates.perSourceBurst = 5;
    rates.totalPerSecond = 1;
    rates.totalBurst = 8;
    AnswerRateLimit limit(rates, start);
    int flooder = 0;
    for (int i = 0; i < 100; ++i)
        flooder += limit.allow("10.0.0.66", start) ? 1 : 0;
    EXPECT_EQ(flooder, 5);
    int others = 0;
    for (int host = 1; host <= 10; ++host)
        others += limit.allow("10.0.0." + std::to_string(host), start) ? 1 : 0;
    EXPECT_EQ(others, 3); // what the total had left
    EXPECT_TRUE(limit.allow("10.0.0.1", start + 1s));
}

TEST(AnswerRateLimit, ManySourcesCostNoMoreThanTheirBound)
{
    const Clock::time_point start;
    AnswerRates rates;
    rates.maxSources = 16;
    rates.totalBurst = 1000;
    AnswerRateLimit limit(rates, start);
    int answered = 0;
    for (int host = 0; host < 1000; ++host)
        answered += limit.allow("10.1." + std::to_string(host / 250) + "." + std::to_string(host % 250), start) ? 1 : 0;
    EXPECT_EQ(answered, 1000);
    // The total still holds whatever the sources.
    EXPECT_FALSE(limit.allow("10.9.9.9", start));
}

TEST(LocalNetworks, AnswersLoopbackAndTheNetworksOfTheInterfaces)
{
    LocalNetworks networks({{IPAddress("10.23.0.1"), IPAddress("255.255.255.0")},
                            {IPAddress("192.168.7.9"), IPAddress("255.255.0.0")}});
    struct Case
    {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true},   {"127.5.6.7", true},     {"10.23.0.200", true}, {"10.23.1.1", false},
        {"192.168.200.1", true}, {"192.169.0.1", false}, {"8.8.8.8", false},    {"0.0.0.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(networks.contains(IPAddress(c.address)), c.local) << c.address;
}

TEST(LocalNetworks, ReadsTheMachinesInterfaces)
{
    const std::vector<LocalNetworks::Network> found = LocalNetworks::ofInterfaces();
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](const LocalNetworks::Network& n) { return n.address == IPAddress("127.0.0.1"); }));
}

class AnswerFloodTest : public PeerFixture
{
protected:
    static constexpr const char* Held = "11111111111111111111111111111111.flv";

    /// Sends `count` queries from `asker`, each answered before the next is
    /// sent (so none is lost in a socket buffer); the answers sent.
    int flood(Poco::Net::DatagramSocket& asker, int count)
    {
        int answered = 0;
        for (int i = 0; i < count; ++i)
        {
            PeerDatagram::send(asker, std::string(Held) + "\nflooder\n", lan.address());
            answered += answerer.answerOne(lan) ? 1 : 0;
        }
        return answered;
    }

    /// Answers that reached `asker`.
    static int received(Poco::Net::DatagramSocket& asker)
    {
        int count = 0;
        Poco::Net::SocketAddress from;
        while (asker.poll(Poco::Timespan(0, 200 * 1000), Poco::Net::Socket::SELECT_READ))
        {
            PeerDatagram::receive(asker, from);
            ++count;
        }
        return count;
    }

    PeerQueryAnswerer answerer{[](const std::string& key) -> std::optional<std::uint64_t> {
        return key == Held ? std::optional<std::uint64_t>(1000) : std::nullopt;
    }};
};

TEST_F(AnswerFloodTest, OneSourceGetsNoMoreThanItsRate)
{
    const AnswerRates rates;
    Poco::Net::DatagramSocket asker(Poco::Net::SocketAddress("127.0.0.2", 0), false);
    const auto start = Clock::now();
    const int answered = flood(asker, 500);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(answered, static_cast<int>(rates.perSourceBurst));
    EXPECT_LE(answered, rates.perSourceBurst + rates.perSourcePerSecond * seconds + 1);
    EXPECT_EQ(received(asker), answered);
}

TEST_F(AnswerFloodTest, ManySourcesTogetherGetNoMoreThanTheTotalRate)
{
    const AnswerRates rates;
    std::vector<Poco::Net::DatagramSocket> askers;
    for (int host = 10; host < 50; ++host)
        askers.emplace_back(Poco::Net::SocketAddress("127.0.1." + std::to_string(host), 0), false);
    const auto start = Clock::now();
    int answered = 0;
    for (auto& asker : askers)
        answered += flood(asker, static_cast<int>(rates.perSourceBurst));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(answered, static_cast<int>(rates.totalBurst));
    EXPECT_LE(answered, rates.totalBurst + rates.totalPerSecond * seconds + 1);
}

} // namespace
} // namespace kembo::engine::test
