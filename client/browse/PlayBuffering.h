#pragma once

#include "browse/DirectPlayRule.h"
#include "browse/EngineCalls.h"

#include <cstdint>
#include <future>
#include <string>

namespace kembo::client {

/// Routes one video through the engine before it plays: `Play`, then checks
/// of `GetLocalUrl` and `GetInfo` until 8192 bytes are there (play the local
/// stream), the job has failed (play the media URL itself at once, keeping
/// the engine's error text for the person), or the total wait has passed
/// (stop the job, play the media URL itself).
///
/// The media URL is handed to the player itself only when the direct-play
/// rule allows it (a local file, or an http(s) address that passes the
/// engine's target rule); otherwise the answer is Refused with the reason.
/// An address that names its host is judged on a worker thread, so the
/// answer stays Waiting until the resolver has answered; destroying the
/// object meanwhile does not wait (the worker is detached and owns what it
/// reads).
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
        Waiting,    ///< check again later
        PlayLocal,  ///< enough bytes: play `urlToPlay()`, the local stream
        PlayDirect, ///< the engine did not deliver: play the media URL
        Refused     ///< the engine did not deliver and the player may not get the URL: `refusal()` says why
    };

    PlayBuffering(EngineCalls engine, std::string mediaUrl, DirectPlayRule direct);

    /// Asks the engine to play; when it refuses, the direct-play decision at
    /// once, otherwise the first check.
    Step start();
    /// One check, `elapsedMs` after `start`. After the total wait the job is
    /// stopped and the direct-play decision follows.
    Step check(int elapsedMs);

    const std::string& mediaUrl() const { return m_mediaUrl; }
    /// The address the player gets: the local stream URL once PlayLocal,
    /// else the media URL.
    const std::string& urlToPlay() const { return m_localReady ? m_localUrl : m_mediaUrl; }
    bool finished() const { return m_finished; }
    /// The engine's error text when the job failed; empty otherwise.
    const std::string& engineError() const { return m_engineError; }
    /// Why the media URL may not be played directly (after Refused).
    const std::string& refusal() const { return m_refusal; }

private:
    Step decideDirect();
    Step finishedStep() const;

    EngineCalls m_engine;
    std::string m_mediaUrl;
    DirectPlayRule m_direct;
    std::string m_localUrl;
    std::string m_engineError;
    std::string m_refusal;
    std::future<std::string> m_verdict; ///< the direct-play rule's answer while it resolves
    bool m_localReady = false;
    bool m_finished = false;
};

} // namespace kembo::client
