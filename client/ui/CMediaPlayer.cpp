#include "ui/CMediaPlayer.h"

#include "browse/ListDocuments.h"
#include "ui/MpvPlayer.h"

namespace kembo::client {

namespace {

constexpr double ScanSpeed = 5.0;
constexpr int ReverseStepMs = 200;

} // namespace

CMediaPlayer::CMediaPlayer(QWidget* parent)
    : QWidget(parent)
    , m_player(new MpvPlayer(this))
{
    m_reverseTimer.setInterval(ReverseStepMs);
    connect(&m_reverseTimer, &QTimer::timeout, this, &CMediaPlayer::stepBackwards);
    connect(m_player, &MpvPlayer::started, this, [this] {
        setStatus(QStringLiteral("正在播放"));
        setPlayState(Playing);
    });
    connect(m_player, &MpvPlayer::durationChanged, this, [this](double) { emit StatusChange(); });
    connect(m_player, &MpvPlayer::pausedChanged, this, [this](bool paused) {
        if (!m_player->isLoaded() || m_player->hasEnded())
            return;
        if (paused)
        {
            setStatus(QStringLiteral("已暂停"));
            setPlayState(Paused);
        }
        else if (m_playState == Paused)
        {
            setStatus(QStringLiteral("正在播放"));
            setPlayState(Playing);
        }
    });
    connect(m_player, &MpvPlayer::ended, this, [this] {
        m_reverseTimer.stop();
        setPlayState(MediaEnded);
        setStatus(QStringLiteral("已停止"));
        setPlayState(Stopped);
    });
    connect(m_player, &MpvPlayer::failed, this, [this] {
        setStatus(QStringLiteral("无法播放此文件"));
        setPlayState(Ready);
    });
}

void CMediaPlayer::setURL(const QString& url)
{
    m_reverseTimer.stop();
    m_player->load(url);
    setStatus(QStringLiteral("正在连接..."));
    setPlayState(Transitioning);
}

QString CMediaPlayer::URL() const
{
    return m_player->address();
}

void CMediaPlayer::close()
{
    m_reverseTimer.stop();
    m_player->stop();
    setStatus(QStringLiteral("已停止"));
    setPlayState(Stopped);
}

void CMediaPlayer::setUiMode(const QString& mode)
{
    m_uiMode = mode;
    m_player->setVisible(mode != QStringLiteral("invisible"));
}

void CMediaPlayer::play()
{
    m_reverseTimer.stop();
    m_player->setSpeed(1.0);
    if (!m_player->isLoaded())
    {
        if (!m_player->address().isEmpty())
            setURL(m_player->address());
        return;
    }
    if (m_player->hasEnded())
        m_player->seek(0);
    m_player->setPaused(false);
    setStatus(QStringLiteral("正在播放"));
    setPlayState(Playing);
}

void CMediaPlayer::pause()
{
    m_reverseTimer.stop();
    m_player->setSpeed(1.0);
    m_player->setPaused(true);
}

void CMediaPlayer::fastForward()
{
    if (!m_player->isLoaded())
        return;
    m_reverseTimer.stop();
    m_player->setPaused(false);
    m_player->setSpeed(ScanSpeed);
    setStatus(QStringLiteral("快进"));
    setPlayState(ScanForward);
}

void CMediaPlayer::fastReverse()
{
    if (!m_player->isLoaded())
        return;
    m_player->setSpeed(1.0);
    m_player->setPaused(true);
    m_reverseTimer.start();
    setStatus(QStringLiteral("快退"));
    setPlayState(ScanReverse);
}

void CMediaPlayer::stepBackwards()
{
    const double position = m_player->position() - ScanSpeed * ReverseStepMs / 1000.0;
    m_player->seek(position);
    if (position <= 0)
        play();
}

double CMediaPlayer::currentPosition() const
{
    return m_player->position();
}

void CMediaPlayer::setCurrentPosition(double seconds)
{
    m_player->seek(seconds);
}

QString CMediaPlayer::currentPositionString() const
{
    if (!m_player->isLoaded())
        return {};
    const auto ms = static_cast<long long>(m_player->position() * 1000);
    return QString::fromStdString(ListDocuments::formatPlayTime(ms));
}

int CMediaPlayer::volume() const
{
    return m_player->volume();
}

void CMediaPlayer::setVolume(int volume)
{
    m_player->setVolume(volume);
}

bool CMediaPlayer::mute() const
{
    return m_player->isMuted();
}

void CMediaPlayer::setMute(bool mute)
{
    m_player->setMuted(mute);
}

double CMediaPlayer::duration() const
{
    return m_player->duration();
}

void CMediaPlayer::setFullScreen(bool fullScreen)
{
    m_player->setFullScreen(fullScreen);
}

void CMediaPlayer::resizeEvent(QResizeEvent*)
{
    if (!m_player->isFullScreen())
        m_player->setGeometry(rect());
}

void CMediaPlayer::setPlayState(int state)
{
    if (state == m_playState)
        return;
    m_playState = state;
    emit PlayStateChange(state);
}

void CMediaPlayer::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit StatusChange();
}

} // namespace kembo::client
