#pragma once

#include "net/TargetRule.h"

#include <string>

namespace kembo::client {

/// The client's side of "PrivateHostsAllowed" ([Download] of "Kembo.ini"):
/// the hosts on this machine or its networks that the engine, and the
/// player when it is handed an address itself, may reach (see
/// platform::TargetRule). The client adds the portal's host before the
/// engine starts and the host of an address the person typed; it never
/// removes an entry, so hosts the person wrote stay.
///
/// Static helpers over the file; any thread (profile writes are serialised
/// process-wide). Nothing throws; a failed write is not reported.
class PrivateHosts
{
public:
    /// The host of an absolute http or https URL (an IPv6 literal without
    /// brackets); empty for anything else.
    static std::string hostOf(const std::string& url);

    /// Adds `host` to the program folder's list unless it is listed already
    /// (names compared without regard to letter case). An empty host adds
    /// nothing.
    static void keep(const std::string& programFolder, const std::string& host);

    /// The rule with the program folder's list as it is in the file now.
    static platform::TargetRule rule(const std::string& programFolder);
};

} // namespace kembo::client
