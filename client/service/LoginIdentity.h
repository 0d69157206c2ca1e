#pragma once

#include <string>

namespace kembo::client {

/// Who the client works for: held by the application object for the whole
/// run and read by every request that names a user. A guest is "游客" with
/// the user number "0". The password stays in memory only; it is never
/// logged or traced. Not synchronised: the owner hands copies to workers.
struct LoginIdentity
{
    static constexpr const char* GuestName = "游客";

    std::string displayName;
    std::string kmid;
    std::string password;

    bool isGuest() const { return displayName == GuestName; }
};

} // namespace kembo::client
