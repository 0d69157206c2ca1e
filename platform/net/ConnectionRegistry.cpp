#include "net/ConnectionRegistry.h"

#include <Poco/Exception.h>

namespace kembo::platform {

namespace {

const void* keyOf(const Poco::Net::StreamSocket& socket)
{
    return socket.impl();
}

} // namespace

ConnectionRegistry::ConnectionRegistry(const ConnectionBounds& bounds, Poco::Timespan keepAlive)
    : m_limit(bounds.connectionsPerAddress)
    , m_headTime(toDuration(bounds.requestHead))
    , m_keepAlive(toDuration(keepAlive))
{
}

std::chrono::milliseconds ConnectionRegistry::toDuration(Poco::Timespan span)
{
    return std::chrono::milliseconds(span.totalMilliseconds());
}

bool ConnectionRegistry::isOwnClient(const Poco::Net::IPAddress& address)
{
    return address == Poco::Net::IPAddress("127.0.0.1") || address == Poco::Net::IPAddress("::1");
}

bool ConnectionRegistry::admit(const Poco::Net::StreamSocket& socket)
{
    Poco::Net::IPAddress host;
    try
    {
        host = socket.peerAddress().host();
    }
    catch (const Poco::Exception&)
    {
        return false; // gone before it could be looked at
    }
    const bool counted = !isOwnClient(host);
    const std::string address = counted ? host.toString() : std::string();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (counted && m_held[address] >= m_limit)
        return false;
    if (counted)
        ++m_held[address];
    m_entries[keyOf(socket)] = Entry{socket, address, Clock::now() + m_headTime};
    return true;
}

void ConnectionRegistry::release(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_entries.find(keyOf(socket));
    if (entry == m_entries.end())
        return;
    const std::string& address = entry->second.address;
    if (!address.empty())
    {
        const auto held = m_held.find(address);
        if (held != m_held.end() && --held->second <= 0)
            m_held.erase(held);
    }
    m_entries.erase(entry);
}

void ConnectionRegistry::headArrived(const Poco::Net::StreamSocket& socket)
{
    setHeadDue(socket, std::nullopt);
}

void ConnectionRegistry::responseEnded(const Poco::Net::StreamSocket& socket)
{
    setHeadDue(socket, Clock::now() + m_keepAlive + m_headTime);
}

void ConnectionRegistry::setHeadDue(const Poco::Net::StreamSocket& socket, std::optional<Clock::time_point> due)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_entries.find(keyOf(socket));
    if (entry != m_entries.end())
        entry->second.headDue = due;
}

int ConnectionRegistry::shutDownLate(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (auto& [key, entry] : m_entries)
    {
        if (!entry.headDue || *entry.headDue > now)
            continue;
        // Once: the connection stays registered until its worker lets it go.
        entry.headDue.reset();
        ++count;
        try
        {
            entry.socket.shutdown();
        }
        catch (const Poco::Exception&)
        {
            // Already gone: nothing left to end.
        }
    }
    return count;
}

void ConnectionRegistry::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_held.clear();
}

int ConnectionRegistry::heldBy(const Poco::Net::IPAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto held = m_held.find(address.toString());
    return held == m_held.end() ? 0 : held->second;
}

} // namespace kembo::platform
