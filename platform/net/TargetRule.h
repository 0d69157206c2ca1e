#pragma once

#include "net/TargetRefusedException.h"

#include <Poco/Net/IPAddress.h>

#include <string>
#include <vector>

namespace kembo::platform {

/// Which addresses a link may send this machine's programs to. A link comes
/// from a web page, a portal or another program; it must not turn the engine
/// or the player into a reader of the user's own machine and LAN (a router's
/// configuration page, a printer's admin page, a local service), so an origin
/// that resolves to one of these is refused:
/// - loopback (127/8, ::1) and unspecified ("this network" 0/8, ::);
/// - private (10/8, 172.16/12, 192.168/16) and shared (100.64/10);
/// - link-local (169.254/16, fe80::/10) and unique-local (fc00::/7);
/// - each of these in IPv4-mapped (::ffff:a.b.c.d) or IPv4-compatible
///   (::a.b.c.d) IPv6 form.
///
/// Hosts the person or the installation named ("PrivateHostsAllowed" of
/// "Kembo.ini": the portal's host, an address typed into "打开地址") are
/// allowed anyway. A listed name allows that name (letter case does not
/// matter), not every name that resolves to the same address; a listed
/// address allows a link that names that address.
///
/// Holders of the peer exchange (engines on the LAN or found through the
/// tracker) are not origins and are not judged by this rule.
///
/// Immutable after construction; any thread may use a shared instance.
class TargetRule
{
public:
    /// The environment variable through which a program hands the engine it
    /// loads more allowed hosts for its own run (comma-separated, as the
    /// settings key): kembo-get's "--allow-host".
    static constexpr const char* ProcessHostsVariable = "KEMBO_PRIVATE_HOSTS_ALLOWED";

    TargetRule() = default;

    /// `allowedHosts`: names or address literals (an IPv6 literal with or
    /// without brackets); blanks around an entry and empty entries are
    /// ignored.
    explicit TargetRule(std::vector<std::string> allowedHosts);

    /// The hosts of a comma-separated list, as "PrivateHostsAllowed" holds it.
    static std::vector<std::string> splitList(const std::string& text);

    /// The list in its stored form: entries joined by ",".
    static std::string joinList(const std::vector<std::string>& hosts);

    /// The address lies in one of the refused ranges above.
    static bool isPrivate(const Poco::Net::IPAddress& address);

    /// The allow-list names `host` (a URI's host: a name, or an address
    /// literal with or without brackets).
    bool allowsHost(const std::string& host) const;

    /// Empty when `host`, reached at `address`, may be connected to;
    /// otherwise the refusal text.
    std::string refusal(const std::string& host, const Poco::Net::IPAddress& address) const;

    /// Resolves `host` once (an address literal is taken as it is) and
    /// returns the address to connect to: the first of the resolver's
    /// answers, an IPv4 one when there is one. Throws TargetRefusedException
    /// with the refusal text when that address may not be connected to, and
    /// Poco::Net::HostNotFoundException (or another Poco::Net::NetException)
    /// when the name does not resolve. Blocks for the resolver.
    Poco::Net::IPAddress checkedAddress(const std::string& host) const;

    const std::vector<std::string>& allowedHosts() const { return _allowed; }

private:
    std::vector<std::string> _allowed;
};

} // namespace kembo::platform
