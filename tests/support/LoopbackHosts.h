#pragma once

#include "net/TargetRule.h"

#include <string>

namespace kembo::test {

/// What test engines allow as private targets. Test origins, portals and
/// trackers listen on loopback, which an engine refuses as a download's
/// target unless its "PrivateHostsAllowed" names the host; every test engine
/// gets the key through here, so that one place says what tests allow.
struct LoopbackHosts
{
    /// The value of "PrivateHostsAllowed" (https test origins are named
    /// "localhost", as their certificates are).
    static constexpr const char* Allowed = "127.0.0.1,localhost";

    /// The key and its value as a line of the [Download] section, with its
    /// line end.
    static std::string iniLine();

    /// Sets the key in the [Download] section of the settings file at
    /// `iniPath` (created when missing), keeping everything else.
    static void allowIn(const std::string& iniPath);

    /// The rule of an engine whose settings hold the key.
    static platform::TargetRule rule();
};

} // namespace kembo::test
