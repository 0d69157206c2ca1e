#include "browse/PlayBuffering.h"

namespace kembo::client {

PlayBuffering::PlayBuffering(EngineCalls engine, std::string mediaUrl)
    : m_engine(engine)
    , m_mediaUrl(std::move(mediaUrl))
{
}

PlayBuffering::Step PlayBuffering::start()
{
    if (!m_engine.play(m_mediaUrl))
    {
        m_finished = true;
        return Step::PlayDirect;
    }
    return check(0);
}

PlayBuffering::Step PlayBuffering::check(int elapsedMs)
{
    if (m_finished)
        return m_localReady ? Step::PlayLocal : Step::PlayDirect;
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
        m_finished = true;
        return Step::PlayDirect;
    }
    if (elapsedMs < TotalWaitMs)
        return Step::Waiting;
    m_engine.stop(m_mediaUrl);
    m_finished = true;
    return Step::PlayDirect;
}

} // namespace kembo::client
