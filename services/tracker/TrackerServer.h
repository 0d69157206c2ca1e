#pragma once

#include "TrackerOptions.h"

#include <cstdint>
#include <memory>

namespace kembo::tracker {

/// The tracker service: an HTTP server on the options' address and port over
/// the store the options name (in memory, or Redis shared with other
/// processes). One thread runs an event loop that accepts, reads, answers and
/// talks to the store, so an open connection costs no thread. Serves from
/// construction.
///
/// Construction throws Poco::Net::NetException when the address cannot be
/// bound. It sets SIGPIPE to be ignored for the process: a client that goes
/// away must not end the tracker. The destructor stops the loop, closes every
/// connection and the store and joins the thread; it never throws.
/// Construct and destroy on one thread.
class TrackerServer
{
public:
    explicit TrackerServer(const TrackerOptions& options);
    ~TrackerServer();

    TrackerServer(const TrackerServer&) = delete;
    TrackerServer& operator=(const TrackerServer&) = delete;

    /// The port bound (the system's choice when the options say 0).
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kembo::tracker
