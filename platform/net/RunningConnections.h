#pragma once

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kembo::platform {

/// The connections a server's workers are serving, so that stopping the
/// server can cut them and wait them out before what their handlers use goes
/// away. A connection is counted from the moment its worker takes it up to
/// the moment the worker has let go of it and of everything it served it
/// with; the registry keeps a reference to its socket meanwhile.
///
/// Threads: every member may be called from any thread. Nothing throws but
/// std::bad_alloc from `enter`.
class RunningConnections
{
public:
    /// Counts a connection its worker is about to serve; false, with nothing
    /// kept, once `close` was called (the worker then closes it unserved).
    bool enter(const Poco::Net::StreamSocket& socket);

    /// The connection `enter` counted has ended; its worker touches nothing
    /// of the server's application any more.
    void leave(const Poco::Net::StreamSocket& socket);

    /// Refuses every later `enter` and shuts down the sockets of the
    /// connections running, which ends any read or write they block on.
    void close();

    /// Waits until no connection runs, at most `limit`; true when none does.
    bool waitUntilNone(std::chrono::milliseconds limit);

    /// Connections running now.
    std::size_t count() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_left;
    std::map<const void*, Poco::Net::StreamSocket> m_sockets;
    bool m_closed = false;
};

} // namespace kembo::platform
