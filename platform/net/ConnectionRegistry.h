#pragma once

#include "net/ConnectionBounds.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kembo::platform {

/// The open connections of one bounded server: how many each address holds,
/// and by when each must have delivered its next request head.
///
/// A connection is admitted when accepted and released when it ends; between
/// the two the registry keeps a reference to its socket, so that a late
/// connection can be shut down (its pending read then ends) wherever it is,
/// queued or on a worker. Connections are known by their socket.
///
/// Threads: every member may be called from any thread; nothing throws but
/// std::bad_alloc from `admit`.
class ConnectionRegistry
{
public:
    using Clock = std::chrono::steady_clock;

    /// `keepAlive` is how long a kept-alive connection may wait for its next
    /// request before the head time begins.
    ConnectionRegistry(const ConnectionBounds& bounds, Poco::Timespan keepAlive);

    /// Counts the connection and starts its head time; false, with nothing
    /// kept, when its address already holds as many connections as allowed.
    bool admit(const Poco::Net::StreamSocket& socket);

    /// Forgets a connection and gives its address's count back; a socket
    /// that is not registered is ignored.
    void release(const Poco::Net::StreamSocket& socket);

    /// The connection's request head is complete: no time runs while the
    /// response is made.
    void headArrived(const Poco::Net::StreamSocket& socket);

    /// The response is over: the next head (on a kept-alive connection) has
    /// the keep-alive time plus the head time.
    void responseEnded(const Poco::Net::StreamSocket& socket);

    /// Shuts down every connection whose head is late; answers how many.
    int shutDownLate(Clock::time_point now = Clock::now());

    /// Forgets every connection (the server has stopped).
    void clear();

    /// Connections `address` holds now.
    int heldBy(const Poco::Net::IPAddress& address) const;

    /// Whether `address` is that of this machine's own clients (127.0.0.1,
    /// ::1: the player, the desktop client), to which no per-address bound
    /// and no send bound applies and which have workers of their own.
    static bool isOwnClient(const Poco::Net::IPAddress& address);

private:
    struct Entry
    {
        Poco::Net::StreamSocket socket;
        std::string address;
        std::optional<Clock::time_point> headDue;
    };

    void setHeadDue(const Poco::Net::StreamSocket& socket, std::optional<Clock::time_point> due);
    static std::chrono::milliseconds toDuration(Poco::Timespan span);

    const int m_limit;
    const std::chrono::milliseconds m_headTime;
    const std::chrono::milliseconds m_keepAlive;
    mutable std::mutex m_mutex;
    std::map<const void*, Entry> m_entries;
    std::map<std::string, int> m_held;
};

} // namespace kembo::platform
