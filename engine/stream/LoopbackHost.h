#pragma once

#include <cstdint>
#include <string>

namespace kembo::engine {

/// The rule for the "Host" header of a request from this machine's own
/// player: it must name the stream server as the player reaches it, a
/// loopback name ("127.0.0.1", "[::1]" or "localhost", any letter case) with
/// the server's own port. A page in the user's browser whose name was made to
/// resolve to 127.0.0.1 (DNS rebinding) sends its own name and is refused.
///
/// Stateless; any thread may call. Nothing throws but std::bad_alloc.
class LoopbackHost
{
public:
    /// True when `hostHeader` names a loopback host and `port` (a header
    /// without a port names port 80).
    static bool isNamedBy(const std::string& hostHeader, std::uint16_t port);
};

} // namespace kembo::engine
