#include "ui/CMediaPlayer.h"

#include "browse/ListDocuments.h"
#include "ui/MpvPlayer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kembo::client {

namespace {

constexpr double ScanSpeed = 5.0;
constexpr int ReverseStepMs = 200;
const QString Invisible = QStringLiteral("invisible");

/// A line-drawn eighth note whose head is centred on `centre`, `size` high.
QPainterPath notePath(QPointF centre, qreal size)
{
    const qreal head = size * 0.3;
    QPainterPath path;
    path.addEllipse(centre, head * 0.6, head * 0.45);
    const QPointF stemFoot = centre + QPointF(head * 0.6, 0);
    const QPointF stemTop = stemFoot - QPointF(0, size * 0.8);
    path.moveTo(stemFoot);
    path.lineTo(stemTop);
    path.quadTo(stemTop + QPointF(size * 0.35, size * 0.1), stemTop + QPointF(size * 0.3, size * 0.4));
    return path;
}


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
    m_player->setVisible(mode != Invisible);
    update();
}

bool CMediaPlayer::showsAudioCard() const
{
    if (m_uiMode != Invisible)
        return false;
    switch (m_playState)
    {
    case Playing:
    case Paused:
    case ScanForward:
    case ScanReverse:
        return true;
    default:
        return false;
    }
}

void CMediaPlayer::paintEvent(QPaintEvent*)
{
    if (!showsAudioCard())
        return;
    // The skin's chrome, its raised tone below, the note in text-on-chrome.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient chrome(0, 0, 0, height());
    chrome.setColorAt(0, QColor(0x1E, 0x2A, 0x33));
    chrome.setColorAt(1, QColor(0x2A, 0x39, 0x44));
    painter.fillRect(rect(), chrome);
    const qreal size = std::min(width(), height()) * 0.3;
    const QPointF centre(width() / 2.0 - size * 0.15, height() / 2.0 + size * 0.25);
    painter.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(notePath(centre, size));
    QFont caption(QStringLiteral("Noto Sans CJK SC"));
    caption.setPixelSize(12);
    painter.setFont(caption);
    painter.setPen(QColor(0xCB, 0xDB, 0xE1));
    const QRectF below(0, centre.y() + size * 0.35, width(), 24);
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                     m_playState == Paused ? QStringLiteral("音频已暂停") : QStringLiteral("正在播放音频"));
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
    update();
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
