#include "peers/PeerDatagram.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

namespace kembo::engine {
namespace {

TEST(PeerDatagramTest, ParseReadsFourWhitespaceSeparatedTokens)
{
    struct Case { std::string text; PeerDatagram expected; };
    const Case cases[] = {
        {"n.flv\nid\n10.0.0.1:8000\n42\n", {"n.flv", "id", "10.0.0.1:8000", "42"}},
        {"n.flv\nid\n", {"n.flv", "id", "", ""}},
        {"  n.flv\t\tid \r\n 10.0.0.1:8000 42 extra tokens\n", {"n.flv", "id", "10.0.0.1:8000", "42"}},
        {"", {"", "", "", ""}},
        {"\n\n", {"", "", "", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const PeerDatagram parsed = PeerDatagram::parse(c.text);
        EXPECT_EQ(parsed.name, c.expected.name);
        EXPECT_EQ(parsed.clientId, c.expected.clientId);
        EXPECT_EQ(parsed.address, c.expected.address);
        EXPECT_EQ(parsed.length, c.expected.length);
    }
}

TEST(PeerDatagramTest, TextsAreLinesEndingInLineFeedAndReadBack)
{
    EXPECT_EQ(PeerDatagram::queryText("n.flv", "id"), "n.flv\nid\n");
    const std::string answer = PeerDatagram::answerText("n.flv", "id", "10.0.0.1:8000", 5000000000ULL);
    EXPECT_EQ(answer, "n.flv\nid\n10.0.0.1:8000\n5000000000\n");
    const PeerDatagram parsed = PeerDatagram::parse(answer);
    EXPECT_EQ(parsed.address, "10.0.0.1:8000");
    EXPECT_EQ(parsed.length, "5000000000");
}

TEST(PeerDatagramTest, OnlyAnIPv4AddressWithAPortIsAPeerAddress)
{
    struct Case { std::string text; bool valid; };
    const Case cases[] = {
        {"10.0.0.1:8000", true},
        {"255.255.255.255:65535", true},
        {"0.0.0.0:1", true},
        {"127.0.0.1", false},          // an engine that could not learn its address
        {"127.0.0.1:", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:80x", false},
        {"127.0.0.1:-80", false},
        {"127.0.0.1:8000:1", false},
        {"1.2.3:80", false},
        {"1.2.3.4.5:80", false},
        {"1.2.3.256:80", false},
        {"1.2.3.:80", false},
        {"1..3.4:80", false},
        {"0x7f.0.0.1:80", false},
        {"evil.example:80", false},
        {"[::1]:80", false},
        {"", false},
        {":80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerDatagram::isPeerAddress(c.text), c.valid) << c.text;
}

class PeerDatagramSocketTest : public ::testing::Test
{
protected:
    void SetUp() override { receiver.setReceiveTimeout(Poco::Timespan(20, 0)); }

    std::string roundTrip(const std::string& bytes)
    {
        sender.sendTo(bytes.data(), static_cast<int>(bytes.size()), receiver.address());
        Poco::Net::SocketAddress from;
        const std::string text = PeerDatagram::receive(receiver, from);
        EXPECT_EQ(from.port(), sender.address().port());
        return text;
    }

    Poco::Net::DatagramSocket receiver{Poco::Net::SocketAddress("127.0.0.1", 0), false};
    Poco::Net::DatagramSocket sender{Poco::Net::SocketAddress("127.0.0.1", 0), false};
};

TEST_F(PeerDatagramSocketTest, ReceiveStopsAtTheFirstNulAndAt1024Bytes)
{
    EXPECT_EQ(roundTrip(std::string("n.flv\nid\n\0junk", 14)), "n.flv\nid\n");
    EXPECT_EQ(roundTrip("no terminator"), "no terminator");
    EXPECT_EQ(roundTrip(std::string(1500, 'x')), std::string(1024, 'x'));
    EXPECT_EQ(roundTrip(std::string(1, '\0')), "");
}

TEST_F(PeerDatagramSocketTest, SendAppendsOneNul)
{
    PeerDatagram::send(sender, "n.flv\nid\n", receiver.address());
    char buffer[64];
    const int count = receiver.receiveBytes(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), std::string("n.flv\nid\n\0", 10));
}

} // namespace
} // namespace kembo::engine
