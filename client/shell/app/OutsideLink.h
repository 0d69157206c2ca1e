#pragma once

#include <string>

namespace kembo::client {

/// Whose video a link from a web page ("kembo://" + address, at the first
/// start or handed over to a running client) asks to play. Any page can
/// write such a link, so an address that is not on the portal's own host
/// plays only after the person has said yes to a question that names the
/// host; the portal's host plays at once.
///
/// Hosts are compared as the address's host (the part a request would be
/// sent to, after any user name), in lower case and without the port; an
/// address without a host, or one that does not parse, is never the portal's.
/// Plain functions; any thread; nothing throws.
class OutsideLink
{
public:
    /// A long host is cut at its start (its last labels name who owns it).
    static constexpr std::size_t LongestShownHost = 80;

    /// The host of `address` in lower case; empty when it has none.
    static std::string hostOf(const std::string& address);

    /// True when `address` must be confirmed before it plays: its host is
    /// not the host of `portalRoot` (RootUrl).
    static bool needsConfirmation(const std::string& address, const std::string& portalRoot);

    /// "播放来自 <host> 的视频？", the host as the person is to read it (the
    /// address itself when it has no host), cut to LongestShownHost.
    static std::string question(const std::string& address);
};

} // namespace kembo::client
