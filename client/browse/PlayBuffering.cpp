#include "browse/PlayBuffering.h"

#include <chrono>
#include <memory>
#include <thread>

namespace kembo::client {

PlayBuffering::PlayBuffering(EngineCalls engine, std::string mediaUrl, DirectPlayRule direct)
    : m_engine(engine)
    , m_mediaUrl(std::move(mediaUrl))
    , m_direct(std::move(direct))
{
}

PlayBuffering::Step PlayBuffering::start()
{
    if (!m_engine.play(m_mediaUrl))
        return decideDirect();
    return check(0);
}

PlayBuffering::Step PlayBuffering::check(int elapsedMs)
{
    if (m_finished)
        return finishedStep();
    if (m_verdict.valid())
        return decideDirect();
    if (m_localUrl.empty())
        m_localUrl = m_engine.localUrl(m_mediaUrl);
    const auto info = m_engine.info(m_mediaUrl);
    if (!m_localUrl.empty() && info && info->downloaded >= EnoughBytes)
    {
        m_localReady = true;
        m_finished = true;
        return Step::PlayLocal;
    }
    // A failed job stays failed: waiting out the rest would only delay the
    // direct try and the word on why.
    if (info && info->status == "FAILED")
    {
        m_engineError = info->errorText;
        return decideDirect();
    }
    if (elapsedMs < TotalWaitMs)
        return Step::Waiting;
    m_engine.stop(m_mediaUrl);
    return decideDirect();
}

// A name is resolved on a worker so that the timer's checks never wait; an
// address or a local file is judged at once.
PlayBuffering::Step PlayBuffering::decideDirect()
{
    if (!m_verdict.valid())
    {
        if (!DirectPlayRule::needsResolver(m_mediaUrl))
        {
            m_refusal = m_direct.refusal(m_mediaUrl);
            m_finished = true;
            return finishedStep();
        }
        // Detached, with copies of what it reads: a lookup that stalls never
        // holds the destructor (and so the user-interface thread) up.
        auto verdict = std::make_shared<std::promise<std::string>>();
        m_verdict = verdict->get_future();
        std::thread([verdict, rule = m_direct, url = m_mediaUrl] { verdict->set_value(rule.refusal(url)); }).detach();
    }
    if (m_verdict.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return Step::Waiting;
    m_refusal = m_verdict.get();
    m_finished = true;
    return finishedStep();
}

PlayBuffering::Step PlayBuffering::finishedStep() const
{
    if (m_localReady)
        return Step::PlayLocal;
    return m_refusal.empty() ? Step::PlayDirect : Step::Refused;
}

} // namespace kembo::client
