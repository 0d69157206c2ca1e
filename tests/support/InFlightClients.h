#pragma once

#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kembo::test {

/// Clients that keep a server busy on 127.0.0.1 while a test stops it, for
/// the tests of a server's shutdown order:
/// - `slow`: connections that have sent part of a request head and then
///   nothing (a slow client mid-request);
/// - `busy`: threads that ask for one target again and again, each on a new
///   connection, so that handlers are running whenever the server stops.
///
/// A busy thread ends when its connection is refused or cut, or when this
/// object goes. One controlling thread; nothing throws but the constructor
/// (when a slow connection cannot be made) and std::bad_alloc.
class InFlightClients
{
public:
    /// `slow` connections that send `partialHead`, and `busy` threads that
    /// send a whole GET for `target` ("/path?query").
    InFlightClients(std::uint16_t port, int slow, const std::string& partialHead, int busy, const std::string& target);
    ~InFlightClients();

    InFlightClients(const InFlightClients&) = delete;
    InFlightClients& operator=(const InFlightClients&) = delete;

    /// True once every busy thread has had at least one whole answer, at
    /// most `limit` from now.
    bool busyWithin(std::chrono::milliseconds limit);

    /// How many slow connections the server had closed within `limit`.
    int slowClosedWithin(std::chrono::milliseconds limit);

    /// Whole answers the busy threads have had so far.
    int answers() const;

    /// Whether a new connection to the port is refused (nothing listens).
    bool refused() const;

private:
    void keepAsking(int index);
    bool askOnce();

    const std::uint16_t _port;
    const std::string _request;
    std::vector<Poco::Net::StreamSocket> _slow;
    std::atomic<bool> _ending{false};
    mutable std::mutex _mutex;
    std::condition_variable _answered;
    std::vector<int> _answersOf;
    std::vector<std::thread> _busy;
};

} // namespace kembo::test
