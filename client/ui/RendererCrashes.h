#pragma once

#include <chrono>
#include <optional>

namespace kembo::client {

/// When to tell the person that the web engine's renderer died. One renderer
/// draws every page of the program, so one crash reaches every page at once;
/// the pages reload themselves, and a single crash passes without a word. A
/// crash that comes within `RepeatWindow` of the one before is worth saying,
/// once: the reports of the other pages name the same renderer process and
/// are the same crash.
///
/// `ofProcess()` is the one record of the program's renderer. User-interface
/// thread only; nothing throws.
class RendererCrashes
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds RepeatWindow{60};

    /// A page's renderer, process `rendererPid` (0: not known), ended
    /// abnormally at `now`; true when the person is to be told.
    bool note(long long rendererPid, Clock::time_point now);

    static RendererCrashes& ofProcess();

private:
    std::optional<Clock::time_point> m_lastCrash; ///< first report of the last crash
    long long m_lastPid = 0;
};

} // namespace kembo::client
