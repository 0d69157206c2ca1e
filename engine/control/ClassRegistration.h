#pragma once

#include <string>

namespace kembo::platform {
class Registry;
}

namespace kembo::control {

/// The registry entries of the class Cdownload, its programmatic identifiers
/// "kemboplus" and "kemboplus.1", its type library and its interface.
///
/// Threads: any; the registry file is locked while it is changed.
class ClassRegistration
{
public:
    /// Writes every entry for the module at `modulePath`; false when the
    /// registry cannot be written.
    static bool registerServer(const std::string& modulePath);

    /// Removes what registerServer wrote (the "CLSID" key itself stays);
    /// false when the registry cannot be written.
    static bool unregisterServer();

    /// The edits themselves, on a registry in memory.
    static void writeEntries(platform::Registry& registry, const std::string& modulePath);
    static void removeEntries(platform::Registry& registry);
};

} // namespace kembo::control
