#include "shell/player/MediaPlayerControl.h"

#include "browse/PlayerChoice.h"
#include "shell/player/PanelTransport.h"
#include "shell/player/VideoActions.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMediaSoundCtl.h"

namespace kembo::client {

MediaPlayerControl::MediaPlayerControl(CMediaPlayer& player, CMediaSoundCtl& volume, PanelTransport& transport,
                                       const VideoActions& actions)
    : m_player(player)
    , m_volume(volume)
    , m_transport(transport)
    , m_actions(actions)
{
}

void MediaPlayerControl::setUiMode(const char* mode)
{
    const QString wanted = QString::fromLatin1(mode);
    if (m_player.uiMode() != wanted)
        m_player.setUiMode(wanted);
}

void MediaPlayerControl::playPause()
{
    m_transport.showMediaForm(true);
    if (PlayerChoice::lowerCase(m_actions.current().type) == "[mp3]")
        setUiMode(Invisible);
    if (m_player.playState() == CMediaPlayer::Playing)
        m_player.pause();
    else
        m_player.play();
}

void MediaPlayerControl::stop()
{
    m_player.close();
    m_transport.updateTimeDisplay();
}

void MediaPlayerControl::stepVolume(int step)
{
    m_player.setVolume(m_player.volume() + step);
    m_volume.setValue(m_player.volume());
}

void MediaPlayerControl::takeVolume(int value)
{
    m_player.setVolume(value);
    // The button says "not muted" from now on, so the sound must be on.
    m_player.setMute(false);
    m_transport.setMuteLook(false);
}

void MediaPlayerControl::toggleMute()
{
    const bool wasMuted = m_player.mute();
    m_player.setMute(!wasMuted);
    m_transport.setMuteLook(!wasMuted);
}

void MediaPlayerControl::seek(int position)
{
    m_player.setCurrentPosition(position);
}

void MediaPlayerControl::fullScreen()
{
    const int state = m_player.playState();
    if (state == CMediaPlayer::Playing || state == CMediaPlayer::Paused)
        m_player.setFullScreen(true);
}

} // namespace kembo::client
