#include "RedisServer.h"
#include "TrackerServer.h"

#include <support/InFlightClients.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using kembo::tracker::TrackerOptions;
using kembo::tracker::TrackerServer;
using kembo::tracker::test::RedisServer;

namespace {

using namespace std::chrono_literals;

const std::string Name = "0123456789abcdef0123456789abcdef.flv";
const std::string Id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
const std::string OtherId = "7ca7b810-9dad-11d1-80b4-00c04fd430c8";

// "status body" of one GET, the request target sent as it is; "no answer"
// when none comes within the time-out.
std::string get(std::uint16_t port, const std::string& target, const std::string& method = "GET")
{
    try
    {
        Poco::Net::HTTPClientSession session("127.0.0.1", port);
        session.setTimeout(Poco::Timespan(5, 0));
        Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        std::string text;
        Poco::StreamCopier::copyToString(body, text);
        return std::to_string(response.getStatus()) + " " + text;
    }
    catch (const Poco::Exception& e)
    {
        return "no answer: " + e.displayText();
    }
}

std::string target(char op, const std::string& id, const std::string& address)
{
    return std::string("/") + op + Name + "@" + id + "@" + address;
}

// A TCP connection to the tracker from a loopback address of our choice,
// that sends nothing unless told.
class RawConnection
{
public:
    RawConnection(const std::string& source, std::uint16_t port)
        : _socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        address.sin_port = htons(port);
        _connected = ::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    ~RawConnection()
    {
        ::close(_socket);
    }

    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const
    {
        return _connected;
    }

    /// True when the tracker closes the connection within `limit` (without answering).
    bool closedWithin(std::chrono::milliseconds limit)
    {
        pollfd wanted{_socket, POLLIN, 0};
        if (::poll(&wanted, 1, static_cast<int>(limit.count())) != 1)
            return false;
        char byte = 0;
        return ::recv(_socket, &byte, 1, 0) <= 0;
    }

private:
    int _socket;
    bool _connected = false;
};

// Room for a thousand test connections besides what the test uses itself.
void raiseOpenFileLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Every case that does not need Redis runs on both stores: "memory" and "redis".
class TrackerServerTest : public ::testing::TestWithParam<std::string>
{
protected:
    TrackerOptions onLoopback()
    {
        TrackerOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.logLevel = "none";
        if (GetParam() == "redis")
            options.redis = RedisServer::emptied().endpoint();
        return options;
    }
};

class TrackersOnRedisTest : public ::testing::Test
{
protected:
    TrackerOptions onRedis(const RedisServer& redis)
    {
        TrackerOptions options;
        options.port = 0;
        options.redis = redis.endpoint();
        return options;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, TrackerServerTest, ::testing::Values("memory", "redis"));

TEST_P(TrackerServerTest, KeepsAnnouncementsOfEnginesThatSpeakForThemselves)
{
    TrackerServer server(onLoopback());
    const std::pair<std::string, std::string> steps[] = {
        {target('?', Id, "127.0.0.1:8000"), "200 0\n"},
        {target('+', Id, "127.0.0.1:8000"), "200 OK\n"},
        {target('+', OtherId, "127.0.0.1:8001"), "200 OK\n"},
        // another machine's address, announced from here: refused
        {target('+', Id, "10.1.2.3:8000"), "403 "},
        {target('?', Id, "127.0.0.1"), "200 2\n127.0.0.1:8000\n127.0.0.1:8001\n"},
        // a different engine may not withdraw an entry it did not announce
        {target('-', OtherId, "127.0.0.1:8000"), "404 "},
        {target('-', Id, "10.1.2.3:8000"), "403 "},
        {target('?', Id, "127.0.0.1:8000"), "200 2\n127.0.0.1:8000\n127.0.0.1:8001\n"},
        {target('-', Id, "127.0.0.1:8000"), "200 OK\n"},
        {target('?', Id, "127.0.0.1:8000"), "200 1\n127.0.0.1:8001\n"},
        // malformed requests change nothing
        {"/+" + Name + "@" + Id, "400 "},
        {"/+" + Name + "@" + Id + "@127.0.0.1:99999", "400 "},
        {"/-" + Name + "@" + OtherId + "@127.0.0.1:8001@", "400 "},
        {"/?x", "400 "},
        {"/", "400 "},
        {target('?', Id, "127.0.0.1:8000"), "200 1\n127.0.0.1:8001\n"},
    };
    for (const auto& [request, expected] : steps)
        EXPECT_EQ(get(server.port(), request), expected) << request;
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8002"), "POST"), "405 ");
    EXPECT_EQ(get(server.port(), target('?', Id, "127.0.0.1:8000")), "200 1\n127.0.0.1:8001\n");
}

TEST_P(TrackerServerTest, TakesForwardedRequestsFromTrustedProxiesAsTheyCome)
{
    TrackerOptions options = onLoopback();
    options.trustedProxies = {"127.0.0.1"};
    options.maxPerAddress = 1;
    TrackerServer server(options);
    EXPECT_EQ(get(server.port(), target('+', Id, "10.1.2.3:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('?', Id, "10.9.9.9:8000")), "200 1\n10.1.2.3:8000\n");
    // the forwarded address is the one counted against its bound, not the proxy's
    EXPECT_EQ(get(server.port(), target('+', Id, "10.1.2.3:8001")), "503 ");
    EXPECT_EQ(get(server.port(), target('+', Id, "10.1.2.4:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('-', OtherId, "10.1.2.3:8000")), "404 ");
    EXPECT_EQ(get(server.port(), target('-', Id, "10.1.2.3:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('?', Id, "10.9.9.9:8000")), "200 1\n10.1.2.4:8000\n");
}

TEST_P(TrackerServerTest, RefusesAnnouncementsBeyondItsBounds)
{
    TrackerOptions options = onLoopback();
    options.maxPerName = 1;
    TrackerServer server(options);
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('+', OtherId, "127.0.0.1:8001")), "503 ");
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('?', Id, "127.0.0.1")), "200 1\n127.0.0.1:8000\n");
}

// A thousand connections that send nothing, from many addresses, hold no
// thread: a query from yet another address is answered at once.
TEST_P(TrackerServerTest, IdleConnectionsDoNotHoldUpOthers)
{
    raiseOpenFileLimit();
    TrackerOptions options = onLoopback();
    options.requestTimeout = 60s;
    TrackerServer server(options);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 1000; ++i)
    {
        idle.push_back(std::make_unique<RawConnection>("127.0.1." + std::to_string(1 + i / 100), server.port()));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('?', Id, "127.0.0.1")), "200 1\n127.0.0.1:8000\n");
    EXPECT_FALSE(idle.front()->closedWithin(0ms));
}

TEST_P(TrackerServerTest, BoundsConnectionsPerAddressAndTheTimeForAHead)
{
    TrackerOptions options = onLoopback();
    options.maxConnectionsPerAddress = 3;
    options.requestTimeout = 1s;
    TrackerServer server(options);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::make_unique<RawConnection>("127.0.2.1", server.port()));
    // the address's fourth connection is closed at once; other addresses are served
    RawConnection fourth("127.0.2.1", server.port());
    EXPECT_TRUE(fourth.closedWithin(5s));
    EXPECT_EQ(get(server.port(), target('?', Id, "127.0.0.1")), "200 0\n");
    // a head that does not come in time costs the connection
    for (const auto& connection : held)
        EXPECT_TRUE(connection->closedWithin(5s));
    RawConnection again("127.0.2.1", server.port());
    EXPECT_FALSE(again.closedWithin(200ms));
}

// Slow clients halfway through a head and clients that keep announcing and
// asking (with the store's answers on their way, on Redis) while the tracker
// goes: it closes every connection and the store before freeing what their
// answers use (the sanitized build reports otherwise), and refuses new ones.
TEST_P(TrackerServerTest, StopsWithRequestsInFlight)
{
    auto server = std::make_unique<TrackerServer>(onLoopback());
    kembo::test::InFlightClients announcing(server->port(), 0, "", 3, target('+', Id, "127.0.0.1:8000"));
    kembo::test::InFlightClients clients(server->port(), 4, "GET " + target('?', Id, "127.0.0.1:8000"), 3,
                                         target('?', Id, "127.0.0.1:8000"));
    ASSERT_TRUE(announcing.busyWithin(30s));
    ASSERT_TRUE(clients.busyWithin(30s));
    server.reset();
    EXPECT_EQ(clients.slowClosedWithin(2s), 4);
    EXPECT_TRUE(clients.refused());
}

TEST_F(TrackersOnRedisTest, TwoTrackersShareOneStore)
{
    RedisServer& redis = RedisServer::emptied();
    TrackerServer first(onRedis(redis));
    TrackerServer second(onRedis(redis));
    EXPECT_EQ(get(first.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(second.port(), target('?', OtherId, "127.0.0.1")), "200 1\n127.0.0.1:8000\n");
    EXPECT_EQ(get(second.port(), target('-', OtherId, "127.0.0.1:8000")), "404 ");
    EXPECT_EQ(get(second.port(), target('-', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(first.port(), target('?', OtherId, "127.0.0.1")), "200 0\n");
}

// Without its store the tracker answers 503, never "no peers", and it comes
// back by itself when the store does.
TEST_F(TrackersOnRedisTest, AnswersUnavailableWhileRedisIsGone)
{
    RedisServer redis;
    TrackerServer server(onRedis(redis));
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    redis.kill();
    for (const char op : {'?', '+', '-'})
        EXPECT_EQ(get(server.port(), target(op, Id, "127.0.0.1:8000")), "503 ") << op;
    redis.start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string answer;
    while (std::chrono::steady_clock::now() < deadline && (answer = get(server.port(), target('?', Id, "127.0.0.1"))) != "200 0\n")
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answer, "200 0\n");
    EXPECT_EQ(get(server.port(), target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server.port(), target('?', Id, "127.0.0.1")), "200 1\n127.0.0.1:8000\n");
}
