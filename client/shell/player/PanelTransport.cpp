#include "shell/player/PanelTransport.h"

#include "browse/ListDocuments.h"
#include "browse/PlayerChoice.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/player/MediaPlayerControl.h"
#include "shell/player/PanelDisplayMode.h"
#include "shell/player/RealPlayerControl.h"
#include "shell/player/VideoActions.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMediaSoundCtl.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenScrollBar.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"

#include <QLabel>

namespace kembo::client {

namespace {

constexpr int TransportControls[] = {CDlgRightPart::PlayPause,     CDlgRightPart::StopButton,
                                     CDlgRightPart::ReverseButton, CDlgRightPart::ForwardButton,
                                     CDlgRightPart::SoundButton,   CDlgRightPart::FullScreenButton,
                                     CDlgRightPart::VolumeControl, CDlgRightPart::SeekBar,
                                     CDlgRightPart::StatusText,    CDlgRightPart::TimeText};

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

void showPictures(QWidget* button, int first, const QString& tip)
{
    auto* picture = static_cast<CMorlenBitmapButton*>(button);
    picture->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
    picture->setToolTip(tip);
}

} // namespace

PanelTransport::PanelTransport(const QHash<int, QWidget*>& controls, PanelDisplayMode& displayMode,
                               const VideoActions& actions, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_displayMode(displayMode)
    , m_mediaPlayer(static_cast<CMediaPlayer*>(control(CDlgRightPart::MediaPlayerId)))
    , m_realPlayer(static_cast<CRealplayer*>(control(CDlgRightPart::RealPlayerId)))
    , m_flash(static_cast<CShockwaveflash*>(control(CDlgRightPart::FlashId)))
    , m_volume(static_cast<CMediaSoundCtl*>(control(CDlgRightPart::VolumeControl)))
    , m_seekBar(static_cast<CMorlenScrollBar*>(control(CDlgRightPart::SeekBar)))
    , m_programFolder(actions.lists().programFolder())
{
    m_media = std::make_unique<MediaPlayerControl>(*m_mediaPlayer, *m_volume, *this, actions);
    m_real = std::make_unique<RealPlayerControl>(*m_realPlayer, *m_volume);
    m_timeTimer.setInterval(TimeDisplayMs);
    connect(&m_timeTimer, &QTimer::timeout, this, &PanelTransport::updateTimeDisplay);
    const auto onClick = [this](int id, auto handler) {
        connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this, handler);
    };
    onClick(CDlgRightPart::ReverseButton, &PanelTransport::fastReverse);
    onClick(CDlgRightPart::ForwardButton, &PanelTransport::fastForward);
    onClick(CDlgRightPart::SoundButton, &PanelTransport::toggleMute);
    connect(m_volume, &CMediaSoundCtl::valueNotified, this, [this](int value) {
        if (m_active)
            m_active->takeVolume(value);
    });
    connect(m_seekBar, &CMorlenScrollBar::valueNotified, this, [this](int position) {
        if (m_active)
            m_active->seek(position);
    });
    connectPlayers();
}

PanelTransport::~PanelTransport() = default;

void PanelTransport::connectPlayers()
{
    connect(m_mediaPlayer, &CMediaPlayer::StatusChange, this,
            [this] { m_seekBar->setRange(0, static_cast<int>(m_mediaPlayer->duration())); });
    connect(m_mediaPlayer, &CMediaPlayer::PlayStateChange, this, &PanelTransport::onMediaPlayState);
    connect(m_realPlayer, &CRealplayer::PlayStateChange, this, &PanelTransport::onRealPlayState);
    connect(m_realPlayer, &CRealplayer::MuteChange, this, &PanelTransport::setMuteLook);
    connect(m_realPlayer, &CRealplayer::PositionChange, this, [this](int position, int) {
        m_seekBar->setValue(position);
        showText(CDlgRightPart::TimeText, qText(ListDocuments::formatPlayTime(position)));
    });
    connect(m_realPlayer, &CRealplayer::ShowStatus, this, [this](const QString& status) {
        if (!status.isEmpty())
            showText(CDlgRightPart::StatusText, status);
    });
}

void PanelTransport::setActive(int kind)
{
    if (kind == PlayerChoice::MediaPlayerKind)
        m_active = m_media.get();
    else if (kind == PlayerChoice::RealPlayerKind)
        m_active = m_real.get();
    else
        m_active = nullptr;
}

void PanelTransport::showText(int id, const QString& text)
{
    static_cast<QLabel*>(control(id))->setText(text);
}

// ---------------------------------------------------------------- forms

void PanelTransport::setTransportVisible(bool visible)
{
    for (int id : TransportControls)
        control(id)->setVisible(visible);
}

void PanelTransport::clearFlash()
{
    m_flash->setMovie(qText(m_programFolder + "XML/" + CShockwaveflash::EmptyMovieName));
}

void PanelTransport::hideMediaPicture()
{
    m_media->setUiMode(MediaPlayerControl::Invisible);
}

void PanelTransport::showMediaForm(bool show)
{
    setTransportVisible(show);
    m_media->setUiMode(show ? MediaPlayerControl::NoControls : MediaPlayerControl::Invisible);
    if (!show)
    {
        m_timeTimer.stop();
        return;
    }
    m_realPlayer->doStop();
    m_realPlayer->hide();
    m_displayMode.placeFlash(false);
    clearFlash();
    m_timeTimer.start();
}

void PanelTransport::showRealForm(bool show)
{
    setTransportVisible(show);
    m_realPlayer->setVisible(show);
    if (!show)
        return;
    m_mediaPlayer->close();
    m_displayMode.placeFlash(false);
    clearFlash();
}

void PanelTransport::updateTimeDisplay()
{
    m_seekBar->setValue(static_cast<int>(m_mediaPlayer->currentPosition()));
    const QString position = m_mediaPlayer->currentPositionString();
    const auto durationMs = static_cast<long long>(m_mediaPlayer->duration() * 1000);
    showText(CDlgRightPart::TimeText,
             QStringLiteral("%1 / %2").arg(position.isEmpty() ? QStringLiteral("00:00") : position,
                                           qText(ListDocuments::formatPlayTime(durationMs))));
    showText(CDlgRightPart::StatusText, m_mediaPlayer->status());
}

// ---------------------------------------------------------------- commands

void PanelTransport::playPause()
{
    if (m_active)
        m_active->playPause();
}

void PanelTransport::stop()
{
    if (m_active)
        m_active->stop();
}

void PanelTransport::fastReverse()
{
    if (m_mediaPlayer->playState() == CMediaPlayer::ScanReverse)
        m_mediaPlayer->play();
    else
        m_mediaPlayer->fastReverse();
}

void PanelTransport::fastForward()
{
    if (m_mediaPlayer->playState() == CMediaPlayer::ScanForward)
        m_mediaPlayer->play();
    else
        m_mediaPlayer->fastForward();
}

void PanelTransport::stepVolume(int step)
{
    if (m_active)
        m_active->stepVolume(step);
}

void PanelTransport::toggleMute()
{
    if (m_active)
        m_active->toggleMute();
}

void PanelTransport::fullScreen()
{
    if (m_active)
        m_active->fullScreen();
}

// ---------------------------------------------------------------- looks

void PanelTransport::setPlayLook(bool playing)
{
    showPictures(control(CDlgRightPart::PlayPause), playing ? 425 : 420,
                 playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void PanelTransport::setMuteLook(bool muted)
{
    showPictures(control(CDlgRightPart::SoundButton), muted ? 440 : 435,
                 muted ? QStringLiteral("声音") : QStringLiteral("静音"));
}

void PanelTransport::onMediaPlayState(int state)
{
    switch (state)
    {
    case CMediaPlayer::Stopped:
    case CMediaPlayer::Ready:
        setPlayLook(false);
        hideMediaPicture();
        m_timeTimer.stop();
        break;
    case CMediaPlayer::Paused:
        setPlayLook(false);
        break;
    case CMediaPlayer::Playing:
        setPlayLook(true);
        m_seekBar->setRange(0, static_cast<int>(m_mediaPlayer->duration()));
        break;
    default:
        break;
    }
}

void PanelTransport::onRealPlayState(int state)
{
    switch (state)
    {
    case CRealplayer::Stopped:
        m_realPlayer->hide();
        setPlayLook(false);
        break;
    case CRealplayer::Playing:
        m_realPlayer->show();
        setPlayLook(true);
        m_volume->setValue(m_realPlayer->volume());
        m_seekBar->setRange(0, m_realPlayer->length());
        break;
    case CRealplayer::Paused:
        setPlayLook(false);
        break;
    default:
        break;
    }
}

} // namespace kembo::client
