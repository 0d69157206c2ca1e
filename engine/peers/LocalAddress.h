#pragma once

#include <cstdint>
#include <string>

namespace kembo::engine {

/// The address under which other engines reach this engine's stream server:
/// the local IPv4 address of a TCP connection to the tracker, ":" and the
/// stream port. Nothing is sent on that connection.
///
/// Threads: any thread may call either function; neither throws except
/// std::bad_alloc.
class LocalAddress
{
public:
    /// Connects to `tracker` ("host:port") with a 2 s time-out and gives
    /// "a.b.c.d:streamPort"; on any failure "127.0.0.1" (without a port).
    /// Logs the value, or the error, on "getLocalAddress".
    static std::string compute(const std::string& tracker, std::uint16_t streamPort);
};

/// This engine's local address, computed once per process from the settings'
/// tracker and stream port (which the stream server must have bound first) and
/// then kept, failure included. Concurrent first callers wait for the one
/// computation.
std::string getLocalAddress();

} // namespace kembo::engine
