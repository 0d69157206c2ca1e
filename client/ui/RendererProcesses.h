#pragma once

#include <string>

namespace kembo::client {

/// How many renderer processes the web engine starts for the program's
/// pages. Left alone, it starts one per browser, and a start pays for
/// several at once (each loads and relocates the web engine's libraries
/// and builds its script engine) before the first list can show. The pages
/// are the program's own small templates and the portal's two
/// advertisements, so they share one.
///
/// Set before the application object exists: the web engine reads its
/// switches from QTWEBENGINE_CHROMIUM_FLAGS when it starts. Not
/// thread-safe; nothing throws.
class RendererProcesses
{
public:
    static constexpr const char* LimitSwitch = "--renderer-process-limit";
    static constexpr int Limit = 1;
    static constexpr const char* FlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

    /// Adds the limit to the environment's web engine switches, unless they
    /// give a limit of their own.
    static void limitForThisProcess();

    /// `flags` with "--renderer-process-limit=<limit>" appended, or `flags`
    /// as they are when they already hold the switch.
    static std::string withLimit(const std::string& flags, int limit);
};

} // namespace kembo::client
