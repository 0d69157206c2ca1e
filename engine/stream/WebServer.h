#pragma once

#include "stream/JobLookup.h"

#include <cstdint>
#include <memory>

namespace kembo::engine {

struct EngineSettings;

/// The local stream server: serves every job's data file by its data name,
/// growing as the job downloads, to the player, and complete checked copies
/// to peers (see StreamRequestHandler for who gets what). Binds all
/// interfaces on the first free TCP port from the settings' stream port
/// upward (raising it on every failed bind); backlog 64. 10 worker threads
/// and 10 queued connections for the player (127.0.0.1), as many again for
/// everyone else, so that peers and strangers on the LAN can never take the
/// player's; a request head must arrive within 10 s, a peer that accepts no
/// bytes for 60 s loses its response, and one address holds at most 24
/// connections (`kembo::platform::BoundedHTTPServer`).
///
/// Threads: construct, start and stop on the job manager's thread; request
/// handlers run on the server's own threads and look jobs up through the
/// `findJob` it was given. `stop` stops accepting, cuts open connections (a
/// paused player, a slow client), ends responses waiting for job data and
/// returns once no handler runs any more (`BoundedHTTPServer::stop`), so none
/// can call `findJob` after it; it must not be called while holding a lock
/// `findJob` takes (a handler may be waiting for it there). `settings`
/// ("Data", "BufferSize", the stream port) outlive the server. `stop` runs
/// once; later calls and the destructor do nothing more. `start` logs
/// failures on "WebServer"; neither throws.
class WebServer
{
public:
    /// Binds the port at once (raising the settings' stream port to the one
    /// bound); throws when no port can be bound.
    WebServer(JobLookup findJob, EngineSettings& settings);
    ~WebServer();

    void start();
    void stop();

    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kembo::engine
