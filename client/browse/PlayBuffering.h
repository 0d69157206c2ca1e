#pragma once

#include "browse/EngineCalls.h"

#include <cstdint>
#include <string>

namespace kembo::client {

/// Routes one video through the engine before it plays: `Play`, then checks
/// of `GetLocalUrl` and `GetInfo` until 8192 bytes are there (play the local
/// stream), the job has failed (play the media URL itself at once, keeping
/// the engine's error text for the person), or the total wait has passed
/// (stop the job, play the media URL itself).
///
/// The checks never wait: the caller runs them from a timer and says how long
/// the buffering has lasted, so the window keeps working and playback starts
/// at the first check that finds the bytes. User-interface thread only.
class PlayBuffering
{
public:
    static constexpr std::uint64_t EnoughBytes = 8192;
    /// One second before the first look, then five polls a second apart.
    static constexpr int TotalWaitMs = 6000;
    /// How often the caller should check.
    static constexpr int CheckEveryMs = 100;

    enum class Step
    {
        Waiting,   ///< check again later
        PlayLocal, ///< enough bytes: play `urlToPlay()`, the local stream
        PlayDirect ///< the engine did not deliver: play the media URL
    };

    PlayBuffering(EngineCalls engine, std::string mediaUrl);

    /// Asks the engine to play; when it refuses, PlayDirect at once,
    /// otherwise the first check.
    Step start();
    /// One check, `elapsedMs` after `start`. After the total wait the job is
    /// stopped and the answer is PlayDirect.
    Step check(int elapsedMs);

    const std::string& mediaUrl() const { return m_mediaUrl; }
    /// The address the player gets: the local stream URL once PlayLocal,
    /// else the media URL.
    const std::string& urlToPlay() const { return m_localReady ? m_localUrl : m_mediaUrl; }
    bool finished() const { return m_finished; }
    /// The engine's error text when the job failed; empty otherwise.
    const std::string& engineError() const { return m_engineError; }

private:
    EngineCalls m_engine;
    std::string m_mediaUrl;
    std::string m_localUrl;
    std::string m_engineError;
    bool m_localReady = false;
    bool m_finished = false;
};

} // namespace kembo::client
