#pragma once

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
    bool help = false;

    /// The options of `arguments` (without the program name), or nothing with
    /// the reason in `error`.
    static std::optional<TrackerOptions> parse(const std::vector<std::string>& arguments, std::string& error);

    static const char* usage();
};

} // namespace kembo::tracker
