#include "support/InFlightClients.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <numeric>

namespace kembo::test {

namespace {

const Poco::Timespan ReadStep(0, 100000);

Poco::Net::SocketAddress loopback(std::uint16_t port)
{
    return Poco::Net::SocketAddress("127.0.0.1", port);
}

// True when the peer closed or reset the connection; false when nothing came
// within `limit` (or data came: a late answer is not a close).
bool closedWithin(Poco::Net::StreamSocket& socket, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end)
    {
        try
        {
            if (!socket.poll(ReadStep, Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
                continue;
            if (socket.receiveBytes(buffer, sizeof buffer) <= 0)
                return true;
        }
        catch (const Poco::Exception&)
        {
            return true;
        }
    }
    return false;
}

} // namespace

InFlightClients::InFlightClients(std::uint16_t port, int slow, const std::string& partialHead, int busy,
                                 const std::string& target)
    : _port(port)
    , _request("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    , _answersOf(static_cast<std::size_t>(busy), 0)
{
    for (int i = 0; i < slow; ++i)
    {
        Poco::Net::StreamSocket socket(loopback(port));
        socket.sendBytes(partialHead.data(), static_cast<int>(partialHead.size()));
        _slow.push_back(socket);
    }
    for (int i = 0; i < busy; ++i)
        _busy.emplace_back([this, i] { keepAsking(i); });
}

InFlightClients::~InFlightClients()
{
    _ending = true;
    for (std::thread& thread : _busy)
        thread.join();
}

void InFlightClients::keepAsking(int index)
{
    while (!_ending && askOnce())
    {
        std::lock_guard lock(_mutex);
        ++_answersOf[static_cast<std::size_t>(index)];
        _answered.notify_all();
    }
}

bool InFlightClients::askOnce()
{
    try
    {
        Poco::Net::StreamSocket socket(loopback(_port));
        socket.sendBytes(_request.data(), static_cast<int>(_request.size()));
        std::string answer;
        char buffer[4096];
        while (!_ending)
        {
            if (!socket.poll(ReadStep, Poco::Net::Socket::SELECT_READ))
                continue;
            const int count = socket.receiveBytes(buffer, sizeof buffer);
            if (count <= 0)
                return answer.rfind("HTTP/1.1 2", 0) == 0;
            answer.append(buffer, static_cast<std::size_t>(count));
        }
    }
    catch (const Poco::Exception&)
    {
        // Refused or cut: the server has stopped.
    }
    return false;
}

bool InFlightClients::busyWithin(std::chrono::milliseconds limit)
{
    std::unique_lock lock(_mutex);
    return _answered.wait_for(lock, limit, [this] {
        return std::all_of(_answersOf.begin(), _answersOf.end(), [](int count) { return count > 0; });
    });
}

int InFlightClients::slowClosedWithin(std::chrono::milliseconds limit)
{
    int closed = 0;
    for (Poco::Net::StreamSocket& socket : _slow)
        closed += closedWithin(socket, limit) ? 1 : 0;
    return closed;
}

int InFlightClients::answers() const
{
    std::lock_guard lock(_mutex);
    return std::accumulate(_answersOf.begin(), _answersOf.end(), 0);
}

bool InFlightClients::refused() const
{
    try
    {
        Poco::Net::StreamSocket socket(loopback(_port));
        return false;
    }
    catch (const Poco::Net::ConnectionRefusedException&)
    {
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

} // namespace kembo::test
