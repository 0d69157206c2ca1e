// The stream server under clients on the LAN that try to take it from the
// local player: connections that send nothing, request heads sent a byte at a
// time, and range requests whose bodies are never read. The server runs in a
// network namespace of its own; the hostile clients come from another one,
// joined to it by a veth pair; the player is the server namespace's loopback.

#include "StreamFixture.h"

#include "jobs/DataName.h"

#include "e2e/peers/InNamespace.h"
#include "e2e/peers/NetworkLab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace kembo::engine::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kembo::test::inNamespace;
using kembo::test::NetworkLab;

constexpr int PerKind = 30;
constexpr std::size_t FileSize = 16 * 1024 * 1024;
// The server's bounds, and how late the test lets them act.
constexpr auto HeadBound = 10s;
constexpr auto StallBound = 60s;
constexpr auto Slack = 5s;
constexpr auto PlayerFirstByte = 1s;
const char* const ServerAddress = "10.23.0.1";

enum class Kind
{
    Silent,  ///< connects and sends nothing
    Dripping, ///< sends its request head one byte every 2 s
    Stalled,  ///< asks for the whole file and never reads
};

struct Connection
{
    int fd = -1;
    Kind kind;
    std::optional<Clock::duration> closedAfter;
    std::size_t sent = 0;
};

std::string requestFor(const std::string& name)
{
    return "GET /" + name + " HTTP/1.1\r\nHost: peer\r\nRange: bytes=0-\r\n\r\n";
}

/// A connected TCP socket from `source` (any when empty) to `host`:`port`,
/// made in the calling thread's namespace; -1 when the connection failed.
int connectFrom(const std::string& source, const std::string& host, std::uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (!source.empty())
    {
        ::inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t count = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

/// Reads what has arrived without waiting; true once the server has closed.
bool closedByServer(int fd, std::size_t* bytes = nullptr)
{
    char buffer[65536];
    for (;;)
    {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0)
        {
            if (bytes)
                *bytes += static_cast<std::size_t>(count);
            continue;
        }
        return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

/// Reads until the server closes or `limit` passes; the bytes read, and
/// whether the close came.
std::pair<std::size_t, bool> drain(int fd, Clock::duration limit)
{
    std::size_t bytes = 0;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end)
    {
        if (closedByServer(fd, &bytes))
            return {bytes, true};
        pollfd watched {fd, POLLIN, 0};
        ::poll(&watched, 1, 100);
    }
    return {bytes, false};
}

class HostileClientsTest : public StreamFixture
{
protected:
    void SetUp() override
    {
        if (const std::string why = NetworkLab::unavailableReason(); !why.empty())
            GTEST_SKIP() << "hostile LAN clients not tested: " << why;
        _lab.emplace();
        _server = _lab->addNamespace("server");
        _lan = _lab->addNamespace("lan");
        _lab->addBridge(_server, "br0", std::string(ServerAddress) + "/24");
        _lab->plug(_lan, "eth0", "10.23.0.2/24", _server, "br0");
        _lab->addAddress(_lan, "eth0", "10.23.0.3/24");
        _lab->addAddress(_lan, "eth0", "10.23.0.4/24");
        // The engine's listening socket is made in the server's namespace.
        inNamespace(_server, [this] { StreamFixture::SetUp(); });
        ASSERT_TRUE(_boss);
        // A complete job: the only kind of file a LAN client is given.
        const std::string url = "http://origin.invalid/videos/large.flv";
        _name = DataName::of(url);
        std::string content(FileSize, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 13);
        std::ofstream(_data + _name, std::ios::binary) << content;
        std::ofstream(_data + _name + ".log") << url << " " << url << " " << FileSize << " 0 \n";
        ASSERT_TRUE(_boss->add(url));
        ASSERT_TRUE(_boss->findJob(url)->servableToPeers());
    }

    /// The player's request: it names the server as it reaches it.
    std::string playerRequest(const std::string& range) const
    {
        return "GET /" + _name + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_boss->streamPort()) +
               "\r\nRange: bytes=" + range + "\r\n\r\n";
    }

    void TearDown() override
    {
        for (const Connection& connection : _hostile)
            ::close(connection.fd);
        if (_boss)
            StreamFixture::TearDown();
        _lab.reset();
    }

    /// Opens `PerKind` connections of `kind` from `source` on the LAN.
    void openHostile(Kind kind, const std::string& source)
    {
        const std::uint16_t port = _boss->streamPort();
        inNamespace(_lan, [&] {
            for (int i = 0; i < PerKind; ++i)
            {
                const int fd = connectFrom(source, ServerAddress, port, kind == Kind::Stalled ? 4096 : 0);
                ASSERT_GE(fd, 0) << "connection " << i << " from " << source;
                _hostile.push_back({fd, kind, std::nullopt, 0});
                if (kind == Kind::Stalled)
                    sendAll(fd, requestFor(_name));
            }
        });
    }

    /// How long the local player waits for the first bytes of a range.
    Clock::duration playerFirstByte()
    {
        Clock::duration waited = Clock::duration::max();
        inNamespace(_server, [&] {
            const auto start = Clock::now();
            const int fd = connectFrom({}, "127.0.0.1", _boss->streamPort());
            ASSERT_GE(fd, 0);
            sendAll(fd, playerRequest("0-65535"));
            pollfd watched {fd, POLLIN, 0};
            if (::poll(&watched, 1, 10000) == 1)
                waited = Clock::now() - start;
            ::close(fd);
        });
        return waited;
    }

    /// Watches the connections of `kind` until all are closed or `limit`
    /// passes, dripping head bytes meanwhile; notes when each closed.
    void watchUntilClosed(Kind first, Kind second, Clock::time_point opened, Clock::duration limit)
    {
        const std::string head = requestFor(_name);
        auto nextDrip = Clock::now();
        while (Clock::now() - opened < limit)
        {
            bool open = false;
            const bool drip = Clock::now() >= nextDrip;
            for (Connection& connection : _hostile)
            {
                if ((connection.kind != first && connection.kind != second) || connection.closedAfter)
                    continue;
                if (closedByServer(connection.fd))
                {
                    connection.closedAfter = Clock::now() - opened;
                    continue;
                }
                open = true;
                if (drip && connection.kind == Kind::Dripping && connection.sent < head.size())
                    ::send(connection.fd, head.data() + connection.sent++, 1, MSG_NOSIGNAL);
            }
            if (!open)
                return;
            if (drip)
                nextDrip = Clock::now() + 2s;
            std::this_thread::sleep_for(100ms);
        }
    }

    std::optional<NetworkLab> _lab;
    std::string _server;
    std::string _lan;
    std::string _name;
    std::vector<Connection> _hostile;
};

} // namespace

TEST_F(HostileClientsTest, LocalPlayerIsServedWhileLanClientsHoldConnections)
{
    // Silent and dripping connections: each address gets its bound, the
    // workers and queue fill up, the rest are refused at once.
    const auto opened = Clock::now();
    openHostile(Kind::Silent, "10.23.0.2");
    openHostile(Kind::Dripping, "10.23.0.3");
    EXPECT_LT(playerFirstByte(), PlayerFirstByte);
    watchUntilClosed(Kind::Silent, Kind::Dripping, opened, HeadBound + Slack);
    int heldToTheBound = 0;
    for (const Connection& connection : _hostile)
    {
        ASSERT_TRUE(connection.closedAfter) << "a head-less connection outlived the head time";
        EXPECT_LT(*connection.closedAfter, HeadBound + Slack);
        if (*connection.closedAfter >= HeadBound - 1s)
            ++heldToTheBound;
    }
    // Those that got in were held until the head time was up, however many
    // bytes the dripping ones had sent.
    EXPECT_GT(heldToTheBound, 0);

    // Range requests that are never read: the player still gets a worker,
    // and the player's own paused connection is never cut.
    const auto stalledAt = Clock::now();
    openHostile(Kind::Stalled, "10.23.0.4");
    int paused = -1;
    inNamespace(_server, [&] { paused = connectFrom({}, "127.0.0.1", _boss->streamPort(), 4096); });
    ASSERT_GE(paused, 0);
    sendAll(paused, playerRequest("0-"));
    EXPECT_LT(playerFirstByte(), PlayerFirstByte);
    std::this_thread::sleep_for(HeadBound + Slack);
    EXPECT_LT(playerFirstByte(), PlayerFirstByte);
    while (Clock::now() - stalledAt < StallBound + Slack)
        std::this_thread::sleep_for(500ms);

    int cut = 0;
    for (const Connection& connection : _hostile)
    {
        if (connection.kind != Kind::Stalled)
            continue;
        const auto [bytes, closed] = drain(connection.fd, 20s);
        EXPECT_TRUE(closed) << "a stalled response outlived the send bound";
        EXPECT_LT(bytes, FileSize);
        if (bytes > 0)
            ++cut;
    }
    EXPECT_GT(cut, 0) << "no stalled response reached a worker";
    const auto [pausedBytes, pausedClosed] = drain(paused, 60s);
    ::close(paused);
    EXPECT_GT(pausedBytes, FileSize) << "the local player's paused response was cut";
}

} // namespace kembo::engine::test
