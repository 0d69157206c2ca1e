#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct ifaddrs;

namespace kembo::client {

/// The one way the client talks to the portal: a blocking GET of a request
/// address that returns the HTTP status and, on 200, the body as UTF-8 text.
///
/// | result | meaning |
/// |---|---|
/// | 200 | success; `out` holds the body |
/// | any other status | returned as it came (after redirects, the target's); `out` unchanged |
/// | 0 | no answer: no connection, the time or size limit reached, a transfer error, or a redirect that cannot be followed; `out` unchanged |
///
/// Every call opens and closes its own libcurl handle: agent name
/// "KemboSession<n>" with n counting the calls of the process from 0; connect
/// time-out 2 s with one retry after 1 s; redirects followed (http and https
/// only); the proxy of the environment except for loopback; nothing cached on
/// the way. A fetch ends within its time limit (15 s by default, connecting
/// and the retry included) and takes at most its size limit of body (32 MiB
/// by default), so that a stalled or runaway portal holds neither a worker
/// nor the exit of the program. The body is decoded as `AnswerCharset`
/// says. Characters beyond ASCII in the address are sent as percent-encoded
/// codec bytes; typed values must already be form-encoded (`FormEncoder`).
/// The request, short answers and the reason of a failure go to the debug
/// trace with "passwd" and "password" values masked.
///
/// Any thread may call; calls share only the session counter. Nothing throws.
class WebFetch
{
public:
    struct Limits
    {
        std::chrono::milliseconds total{15000};
        std::uint64_t bodyBytes = 32ull * 1024 * 1024;
    };

    /// Why a fetch gave 0.
    enum class Failure
    {
        None,         ///< an HTTP status came
        NoConnection, ///< the portal could not be reached, retry included
        TimeLimit,    ///< the answer was not complete within the time limit
        SizeLimit,    ///< the body was larger than the size limit
        BadTransfer   ///< a transfer or protocol error, or a redirect that cannot be followed
    };

    struct Result
    {
        int status = 0;
        Failure failure = Failure::None;
    };

    /// A fetch within the default limits; the result integer of the table.
    static int fetch(const std::string& address, std::string& out);

    /// A fetch within the given limits, telling why it failed.
    static Result fetchWithin(const std::string& address, std::string& out, const Limits& limits);

    /// The reason of a failure as the debug trace writes it.
    static std::string describe(Failure failure, const Limits& limits);

    /// True when an interface other than loopback is up, running and has an
    /// address.
    static bool networkAlive();

    /// The rule of networkAlive() over a list from getifaddrs().
    static bool anyInterfaceAlive(const struct ifaddrs* list);

    /// The address with the values of "passwd" and "password" masked.
    static std::string maskSecrets(const std::string& address);

    /// The address as it goes on the wire (bytes beyond ASCII, blanks and
    /// control characters percent-encoded in the codec).
    static std::string wireAddress(const std::string& address);
};

} // namespace kembo::client
