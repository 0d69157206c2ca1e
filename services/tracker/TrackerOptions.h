#pragma once

#include "RedisEndpoint.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::tracker {

/// The command line of kembo-tracker:
///   --bind ADDR           IPv4 address to listen on (default 127.0.0.1)
///   --port N              TCP port, 0 lets the system choose (default 8880)
///   --ttl SECONDS         an announcement lasts this long unless renewed (default 86400)
///   --log-level LEVEL     none, fatal, critical, error, warning, notice,
///                         information (default; one line per request), debug, trace
///   --trusted-proxy ADDR  a proxy whose forwarded requests are taken as they
///                         come (no source-address check); may be repeated
///   --max-per-name N      engines remembered per data name (default 64)
///   --max-entries N       engines remembered in total (default 100000)
///   --max-per-address N   engines remembered per announcing IPv4 address, so
///                         that one address cannot fill the tracker (default 4096)
///   --store STORE         "memory" (default) or redis://HOST:PORT[/DB], which
///                         several tracker processes may share
///   --max-connections-per-address N
///                         open connections from one source address (default
///                         256; trusted proxies are not bounded)
///   --request-timeout SECONDS
///                         time for a request head, and for an idle kept-alive
///                         connection (default 10)
///   --reuse-port          let several processes listen on the same address and
///                         port (the system spreads connections among them)
///   --help
///
/// A plain value type; `parse` never throws except std::bad_alloc.
struct TrackerOptions
{
    std::string bind = "127.0.0.1";
    std::uint16_t port = 8880;
    std::chrono::seconds timeToLive{86400};
    std::string logLevel = "information";
    std::vector<std::string> trustedProxies;
    std::size_t maxPerName = 64;
    std::size_t maxEntries = 100000;
    std::size_t maxPerAddress = 4096;
    std::optional<RedisEndpoint> redis; ///< nothing: the in-memory store
    std::size_t maxConnectionsPerAddress = 256;
    std::chrono::seconds requestTimeout{10};
    bool reusePort = false;
    bool help = false;

    /// The options of `arguments` (without the program name), or nothing with
    /// the reason in `error`.
    static std::optional<TrackerOptions> parse(const std::vector<std::string>& arguments, std::string& error);

    static const char* usage();
};

} // namespace kembo::tracker
