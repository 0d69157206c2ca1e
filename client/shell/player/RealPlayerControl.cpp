#include "shell/player/RealPlayerControl.h"

#include "ui/CMediaSoundCtl.h"
#include "ui/CRealplayer.h"

#include <algorithm>

namespace kembo::client {

RealPlayerControl::RealPlayerControl(CRealplayer& player, CMediaSoundCtl& volume)
    : m_player(player)
    , m_volume(volume)
{
}

void RealPlayerControl::playPause()
{
    m_player.doPlayPause();
}

void RealPlayerControl::stop()
{
    m_player.doStop();
}

void RealPlayerControl::stepVolume(int step)
{
    m_player.setVolume(std::clamp(m_player.volume() + step, 0, 100));
    m_volume.setValue(m_player.volume());
}

void RealPlayerControl::takeVolume(int value)
{
    m_player.setVolume(value);
}

void RealPlayerControl::toggleMute()
{
    m_player.setMute(!m_player.mute());
}

void RealPlayerControl::seek(int position)
{
    m_player.setPosition(position);
}

void RealPlayerControl::fullScreen()
{
    m_player.setFullScreen();
}

} // namespace kembo::client
