#include "net/BoundedHTTPServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

/// What the handlers in flight share with the test, which owns it and frees
/// it as soon as the server has stopped: a handler still running then would
/// read freed memory (the sanitized build reports it).
struct Flight
{
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;  ///< handlers that began
    int alive = 0;    ///< handlers not yet destroyed
    int finished = 0; ///< handlers that returned after the stop
    bool serverStopped = false;

    void add(int& count, int by)
    {
        std::lock_guard lock(mutex);
        count += by;
        changed.notify_all();
    }
};

/// By path: "/read" reads a request body the client never completes,
/// "/write" sends more than a client that reads nothing can take, "/wait"
/// waits until the server's stop wakes it (as a response waits for a
/// growing file).
class InFlightHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit InFlightHandler(Flight& flight) : m_flight(flight) { m_flight.add(m_flight.alive, 1); }
    ~InFlightHandler() override { m_flight.add(m_flight.alive, -1); }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        m_flight.add(m_flight.entered, 1);
        const std::string& path = request.getURI();
        if (path == "/read")
            read(request.stream());
        else if (path == "/write")
            write(response);
        else
            waitForStop();
        m_flight.add(m_flight.finished, 1);
    }

private:
    static void read(std::istream& body)
    {
        char buffer[4096];
        while (body.read(buffer, sizeof buffer))
        {
        }
    }

    static void write(Poco::Net::HTTPServerResponse& response)
    {
        const std::string block(1 << 16, 'x');
        response.setContentLength64(1024 * static_cast<Poco::Int64>(block.size()));
        std::ostream& out = response.send();
        for (int i = 0; i < 1024 && out; ++i)
            out << block;
    }

    void waitForStop()
    {
        std::unique_lock lock(m_flight.mutex);
        m_flight.changed.wait(lock, [this] { return m_flight.serverStopped; });
    }

    Flight& m_flight;
};

class InFlightFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit InFlightFactory(Flight& flight) : m_flight(flight) {}

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new InFlightHandler(m_flight);
    }

private:
    Flight& m_flight;
};

class BoundedHTTPServerTest : public ::testing::Test
{
protected:
    void start(const ConnectionBounds& bounds, Poco::Net::HTTPRequestHandlerFactory::Ptr factory = new TextFactory)
    {
        _listening.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
        _listening.listen(64);
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(16);
        params->setMaxQueued(16);
        _server = std::make_unique<BoundedHTTPServer>(factory, _listening, params, bounds);
        _server->start();
    }

    void TearDown() override
    {
        if (_server)
            _server->stop();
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

namespace kembo::platform::test {

// Every way a connection can be in flight, from this machine's own client and
// from another address (each has workers of its own), while the server
// stops: stopping cuts them all and returns only when no handler is left, so
// that what the handlers use may go right after.
TEST_F(BoundedHTTPServerTest, StopCutsConnectionsInFlightAndWaitsForTheirHandlers)
{
    struct Case
    {
        const char* name;
        std::string sent;
        bool handled; ///< a handler runs (the head is complete)
    };
    const std::vector<Case> cases = {
        {"a slow client mid-head", "GET /x HTTP/1.1\r\nHo", false},
        {"a slow client mid-body", "POST /read HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\npart", true},
        {"a client that reads nothing", "GET /write HTTP/1.1\r\nHost: t\r\n\r\n", true},
        {"a response that waits for the stop", "GET /wait HTTP/1.1\r\nHost: t\r\n\r\n", true},
    };
    auto flight = std::make_unique<Flight>();
    ConnectionBounds bounds;
    bounds.requestHead = Poco::Timespan(30, 0);
    start(bounds, new InFlightFactory(*flight));
    _server->onStopping([&flight] {
        std::lock_guard lock(flight->mutex);
        flight->serverStopped = true;
        flight->changed.notify_all();
    });
    std::vector<Poco::Net::StreamSocket> clients;
    int handled = 0;
    for (const std::string source : {"127.0.0.1", "127.0.0.2"})
    {
        for (const Case& c : cases)
        {
            clients.push_back(connectFrom(source));
            clients.back().sendBytes(c.sent.data(), static_cast<int>(c.sent.size()));
            handled += c.handled ? 1 : 0;
        }
    }
    {
        std::unique_lock lock(flight->mutex);
        ASSERT_TRUE(flight->changed.wait_for(lock, 10s, [&] { return flight->entered == handled; }))
            << flight->entered << " of " << handled << " handlers began";
    }

    const Poco::Net::SocketAddress address = _listening.address();
    const auto stopping = Clock::now();
    _server->stop();
    EXPECT_LT(Clock::now() - stopping, 15s) << "the stop waited out the head time";
    EXPECT_TRUE(flight->serverStopped) << "the application was not told";
    EXPECT_EQ(flight->alive, 0) << "handlers outlived the stop";
    EXPECT_EQ(flight->finished, handled);
    flight.reset();
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE(closedWithin(clients[i], 2s)) << cases[i % cases.size()].name << ", client " << i;
    Poco::Net::StreamSocket late(Poco::Net::SocketAddress::IPv4);
    EXPECT_THROW(late.connect(address), Poco::Net::ConnectionRefusedException);
}

} // namespace kembo::platform::test
