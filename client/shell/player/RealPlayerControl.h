#pragma once

#include "shell/player/ActivePlayer.h"

namespace kembo::client {

class CMediaSoundCtl;
class CRealplayer;

/// RealPlayer as the transport drives it. Its mute look follows the player's
/// own MuteChange. Both widgets outlive this object; user-interface thread.
class RealPlayerControl : public ActivePlayer
{
public:
    RealPlayerControl(CRealplayer& player, CMediaSoundCtl& volume);

    void playPause() override;
    void stop() override;
    void stepVolume(int step) override;
    void takeVolume(int value) override;
    void toggleMute() override;
    void seek(int position) override;
    void fullScreen() override;

private:
    CRealplayer& m_player;
    CMediaSoundCtl& m_volume;
};

} // namespace kembo::client
