#pragma once

#include "TrackerOptions.h"

#include <cstdint>
#include <memory>

namespace kembo::tracker {

/// The tracker service: an HTTP server on the options' address and port over
/// one in-memory AnnouncementStore. Serves from construction.
///
/// Construction throws a Poco::Net exception when the address cannot be bound.
/// The destructor stops accepting, aborts open connections and waits until no
/// request uses the store; it never throws. Construct and destroy on one thread.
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
