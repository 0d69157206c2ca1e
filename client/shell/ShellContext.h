#pragma once

#include "service/ClientSettings.h"
#include "service/EndpointTable.h"
#include "service/LoginIdentity.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kembo::shared {
class Idownload;
}

namespace kembo::client {

/// What the application object owns and every window reads: the program
/// folder, the portal's addresses, the settings, the current user and the
/// engine. Filled by the start-up routine before the main window exists;
/// lives until the process ends. User-interface thread only (workers get
/// copies of what they need).
struct ShellContext
{
    std::string programFolder; ///< ends with '/'
    EndpointTable endpoints;
    ClientSettings settings;
    LoginIdentity identity{LoginIdentity::GuestName, "0", {}};
    /// Counts the identities the person chose (login by hand, guest,
    /// logout, registration). An answer to a login request applies only when
    /// the count has not moved since the request left, so a late answer never
    /// replaces a newer identity.
    std::uint64_t identityGeneration = 0;
    shared::Idownload* engine = nullptr; ///< owned by the application object; null in tests

    /// The identity the person chose; every answer still on its way is older.
    void chooseIdentity(LoginIdentity chosen)
    {
        identity = std::move(chosen);
        ++identityGeneration;
    }
};

} // namespace kembo::client
