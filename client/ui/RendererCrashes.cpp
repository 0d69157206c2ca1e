#include "ui/RendererCrashes.h"

namespace kembo::client {

bool RendererCrashes::note(long long rendererPid, Clock::time_point now)
{
    if (rendererPid == 0 || rendererPid == m_lastPid)
        return false;
    const bool again = m_lastCrash && now - *m_lastCrash <= RepeatWindow;
    m_lastCrash = now;
    m_lastPid = rendererPid;
    return again;
}

RendererCrashes& RendererCrashes::ofProcess()
{
    static RendererCrashes crashes;
    return crashes;
}

} // namespace kembo::client
