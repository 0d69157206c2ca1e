#include "ui/CRealplayer.h"

#include "ui/MpvPlayer.h"

#include <cstdlib>

namespace kembo::client {

namespace {

/// Position events come this often at most while playing.
constexpr int PositionStepMs = 250;

} // namespace

CRealplayer::CRealplayer(QWidget* parent)
    : QWidget(parent)
    , m_player(new MpvPlayer(this))
{
    connect(m_player, &MpvPlayer::started, this, [this] {
        emit ShowStatus(QStringLiteral("正在播放"));
        setPlayState(Playing);
    });
    connect(m_player, &MpvPlayer::pausedChanged, this, [this](bool paused) {
        if (m_player->isLoaded() && !m_player->hasEnded())
            setPlayState(paused ? Paused : Playing);
    });
    connect(m_player, &MpvPlayer::ended, this, [this] {
        emit ShowStatus(QStringLiteral("播放完毕"));
        setPlayState(Stopped);
    });
    connect(m_player, &MpvPlayer::failed, this, [this] {
        emit ShowStatus(QStringLiteral("无法播放此文件"));
        setPlayState(Stopped);
    });
    connect(m_player, &MpvPlayer::mutedChanged, this, &CRealplayer::MuteChange);
    connect(m_player, &MpvPlayer::positionChanged, this, [this](double seconds) {
        const int ms = static_cast<int>(seconds * 1000);
        if (m_lastReportedMs >= 0 && std::abs(ms - m_lastReportedMs) < PositionStepMs)
            return;
        m_lastReportedMs = ms;
        emit PositionChange(ms, length());
    });
}

void CRealplayer::setSource(const QString& url)
{
    m_source = url;
}

QString CRealplayer::source() const
{
    return m_source;
}

void CRealplayer::doPlay()
{
    if (m_player->isLoaded() && m_player->address() == m_source && !m_player->hasEnded())
    {
        m_player->setPaused(false);
        return;
    }
    m_lastReportedMs = -1;
    m_player->load(m_source);
    emit ShowStatus(QStringLiteral("正在连接..."));
    setPlayState(Contacting);
}

void CRealplayer::doPlayPause()
{
    if (!m_player->isLoaded() || m_player->hasEnded())
    {
        doPlay();
        return;
    }
    m_player->setPaused(!m_player->isPaused());
}

void CRealplayer::doStop()
{
    m_player->stop();
    setPlayState(Stopped);
}

int CRealplayer::volume() const
{
    return m_player->volume();
}

void CRealplayer::setVolume(int volume)
{
    m_player->setVolume(volume);
}

bool CRealplayer::mute() const
{
    return m_player->isMuted();
}

void CRealplayer::setMute(bool mute)
{
    m_player->setMuted(mute);
}

int CRealplayer::length() const
{
    return static_cast<int>(m_player->duration() * 1000);
}

void CRealplayer::setPosition(int milliseconds)
{
    m_player->seek(milliseconds / 1000.0);
}

int CRealplayer::position() const
{
    return static_cast<int>(m_player->position() * 1000);
}

void CRealplayer::setFullScreen()
{
    if (m_player->isLoaded())
        m_player->setFullScreen(true);
}

void CRealplayer::resizeEvent(QResizeEvent*)
{
    if (!m_player->isFullScreen())
        m_player->setGeometry(rect());
}

void CRealplayer::setPlayState(int state)
{
    if (state == m_playState)
        return;
    m_playState = state;
    emit PlayStateChange(state);
}

} // namespace kembo::client
