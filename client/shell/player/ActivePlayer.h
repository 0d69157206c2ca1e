#pragma once

namespace kembo::client {

/// The transport's view of the player that plays now (the media player or
/// RealPlayer; the Flash movie has a control bar of its own). Each player
/// answers in its own way, and keeps the transport's looks it alone changes
/// (the volume control, the sound button) in step.
class ActivePlayer
{
public:
    virtual ~ActivePlayer() = default;

    virtual void playPause() = 0;
    virtual void stop() = 0;
    /// A menu's volume step; the volume control shows the result.
    virtual void stepVolume(int step) = 0;
    /// The volume control was moved to `value`.
    virtual void takeVolume(int value) = 0;
    virtual void toggleMute() = 0;
    /// The seek bar was moved to `position`, in the player's own unit.
    virtual void seek(int position) = 0;
    /// Full screen, when the player has something to show.
    virtual void fullScreen() = 0;
};

} // namespace kembo::client
