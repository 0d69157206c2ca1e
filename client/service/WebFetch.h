#pragma once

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
/// | 0 | no answer: no connection, a transfer error, or a redirect that cannot be followed; `out` unchanged |
///
/// Every call opens and closes its own libcurl handle: agent name
/// "KemboSession<n>" with n counting the calls of the process from 0; connect
/// time-out 2 s with one retry after 1 s; redirects followed (http and https
/// only); the proxy of the environment except for loopback; nothing cached on
/// the way. The body is decoded by the charset its
/// Content-Type declares, else by the codec. Characters beyond ASCII in the
/// address are sent as percent-encoded codec bytes. The request and short
/// answers go to the debug trace with "passwd" and "password" values masked.
///
/// Any thread may call; calls share only the session counter. Nothing throws.
class WebFetch
{
public:
    static int fetch(const std::string& address, std::string& out);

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
