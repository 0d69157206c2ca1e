#include "net/BoundedHTTPServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace kembo::platform::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class TextHandler : public Poco::Net::HTTPRequestHandler
{
public:
    void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
    {
        response.setContentLength(2);
        response.send() << "ok";
    }
};

class TextFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new TextHandler;
    }
};

const std::string Request = "GET /x HTTP/1.1\r\nHost: test\r\n\r\n";

class BoundedHTTPServerTest : public ::testing::Test
{
protected:
    void start(const ConnectionBounds& bounds)
    {
        _listening.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
        _listening.listen(64);
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(16);
        params->setMaxQueued(16);
        _server = std::make_unique<BoundedHTTPServer>(new TextFactory, _listening, params, bounds);
        _server->start();
    }

    void TearDown() override
    {
        if (_server)
            _server->stopAll(true);
    }

    Poco::Net::StreamSocket connectFrom(const std::string& source)
    {
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
        socket.impl()->bind(Poco::Net::SocketAddress(source, 0), false);
        socket.connect(_listening.address());
        socket.setReceiveTimeout(Poco::Timespan(10, 0));
        return socket;
    }

    /// Waits up to `limit` for the server to close the connection; true when it did.
    static bool closedWithin(Poco::Net::StreamSocket& socket, Clock::duration limit)
    {
        const auto end = Clock::now() + limit;
        char buffer[1024];
        while (Clock::now() < end)
        {
            if (!socket.poll(Poco::Timespan(0, 50 * 1000), Poco::Net::Socket::SELECT_READ))
                continue;
            try
            {
                if (socket.receiveBytes(buffer, sizeof buffer) <= 0)
                    return true;
            }
            catch (const Poco::Net::NetException&)
            {
                return true;
            }
        }
        return false;
    }

    static bool answers(Poco::Net::StreamSocket& socket)
    {
        try
        {
            socket.sendBytes(Request.data(), static_cast<int>(Request.size()));
            std::string received;
            char buffer[1024];
            while (received.find("\r\n\r\nok") == std::string::npos)
            {
                const int count = socket.receiveBytes(buffer, sizeof buffer);
                if (count <= 0)
                    return false;
                received.append(buffer, static_cast<std::size_t>(count));
            }
            return received.rfind("HTTP/1.1 200", 0) == 0;
        }
        catch (const Poco::Exception&)
        {
            return false;
        }
    }

    Poco::Net::ServerSocket _listening;
    std::unique_ptr<BoundedHTTPServer> _server;
};

} // namespace

TEST_F(BoundedHTTPServerTest, OneAddressHoldsOnlyItsBoundAndGetsItBackWhenConnectionsEnd)
{
    ConnectionBounds bounds;
    bounds.connectionsPerAddress = 3;
    start(bounds);
    std::vector<Poco::Net::StreamSocket> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(connectFrom("127.0.0.2"));
    Poco::Net::StreamSocket over = connectFrom("127.0.0.2");
    EXPECT_TRUE(closedWithin(over, 2s)) << "the connection past the bound was not refused";
    for (auto& socket : held)
        EXPECT_TRUE(answers(socket));
    // Another address has a bound of its own; this machine's own clients none.
    Poco::Net::StreamSocket other = connectFrom("127.0.0.3");
    EXPECT_TRUE(answers(other));
    std::vector<Poco::Net::StreamSocket> local;
    for (int i = 0; i < 6; ++i)
    {
        local.push_back(connectFrom("127.0.0.1"));
        EXPECT_TRUE(answers(local.back())) << "local connection " << i;
    }
    held.front().close();
    // The server notices the close when the worker's read ends.
    bool readmitted = false;
    for (auto end = Clock::now() + 5s; !readmitted && Clock::now() < end;)
    {
        Poco::Net::StreamSocket again = connectFrom("127.0.0.2");
        readmitted = answers(again);
        if (readmitted)
            held.push_back(again);
        else
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(readmitted);
}

TEST_F(BoundedHTTPServerTest, RequestHeadMustArriveWholeWithinTheHeadTime)
{
    ConnectionBounds bounds;
    bounds.requestHead = Poco::Timespan(1, 0);
    start(bounds);
    const auto opened = Clock::now();
    Poco::Net::StreamSocket silent = connectFrom("127.0.0.2");
    Poco::Net::StreamSocket dripping = connectFrom("127.0.0.3");
    Poco::Net::StreamSocket prompt = connectFrom("127.0.0.4");
    EXPECT_TRUE(answers(prompt));
    // A byte every 200 ms would restart a per-byte time-out for ever.
    std::size_t dripped = 0;
    bool closed = false;
    while (!closed && Clock::now() - opened < 5s)
    {
        try
        {
            dripping.sendBytes(Request.data() + dripped++ % Request.size(), 1);
        }
        catch (const Poco::Exception&)
        {
        }
        closed = closedWithin(dripping, 200ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - opened, 3s);
    EXPECT_GE(Clock::now() - opened, 900ms);
    EXPECT_TRUE(closedWithin(silent, 1s));
    // Time spent on a response does not count against the next head.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(answers(prompt));
}

} // namespace kembo::platform::test
