#pragma once

#include "shell/player/ActivePlayer.h"

class QString;

namespace kembo::client {

class CMediaPlayer;
class CMediaSoundCtl;
class PanelTransport;
class VideoActions;

/// The media player as the transport drives it: playing shows its form with
/// the transport again (without the picture for an mp3), stopping shows the
/// cleared time, and the sound button's look follows what this sets.
/// Everything it is given outlives it; user-interface thread only.
class MediaPlayerControl : public ActivePlayer
{
public:
    /// The player's form without picture, and its picture without controls.
    static constexpr const char* Invisible = "invisible";
    static constexpr const char* NoControls = "none";

    MediaPlayerControl(CMediaPlayer& player, CMediaSoundCtl& volume, PanelTransport& transport,
                       const VideoActions& actions);

    /// Sets the player's form, only when it changes.
    void setUiMode(const char* mode);

    void playPause() override;
    void stop() override;
    void stepVolume(int step) override;
    void takeVolume(int value) override;
    void toggleMute() override;
    void seek(int position) override;
    void fullScreen() override;

private:
    CMediaPlayer& m_player;
    CMediaSoundCtl& m_volume;
    PanelTransport& m_transport;
    const VideoActions& m_actions;
};

} // namespace kembo::client
