#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class QWidget;

namespace kembo::client {

class ActivePlayer;
class CMediaPlayer;
class CMediaSoundCtl;
class CMorlenScrollBar;
class CRealplayer;
class CShockwaveflash;
class MediaPlayerControl;
class PanelDisplayMode;
class RealPlayerControl;
class VideoActions;

/// The player panel's transport: play/pause, stop, scanning, seek, volume,
/// mute and full screen, with their looks, the time and status texts, and
/// which player's form shows. The commands go to the ActivePlayer that plays
/// now; while the Flash movie or nothing plays they do nothing.
///
/// `controls` is the panel's control table (ids of CDlgRightPart, the players
/// placed in it); it, `displayMode` and `actions` outlive this object.
/// User-interface thread only.
class PanelTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeDisplayMs = 500;

    PanelTransport(const QHash<int, QWidget*>& controls, PanelDisplayMode& displayMode, const VideoActions& actions,
                   QObject* parent);
    ~PanelTransport() override;

    /// The player the commands go to, by PlayerChoice kind.
    void setActive(int kind);

    /// The media player's form with the transport and its time display, the
    /// other players stopped and put away; or the transport hidden.
    void showMediaForm(bool show);
    /// RealPlayer with the transport, the media player closed and the Flash
    /// movie put away; or both hidden.
    void showRealForm(bool show);
    /// The Flash player's empty movie, which stops whatever it played.
    void clearFlash();
    /// The media player without its picture (sound only).
    void hideMediaPicture();

    void playPause();
    void stop();
    void fastReverse();
    void fastForward();
    void stepVolume(int step);
    void toggleMute();
    void fullScreen();

    /// The media player's position and status in the texts.
    void updateTimeDisplay();
    void setMuteLook(bool muted);

private:
    QWidget* control(int id) const { return m_controls.value(id); }
    void connectPlayers();
    void setTransportVisible(bool visible);
    void setPlayLook(bool playing);
    void showText(int id, const QString& text);
    void onMediaPlayState(int state);
    void onRealPlayState(int state);

    const QHash<int, QWidget*>& m_controls;
    PanelDisplayMode& m_displayMode;
    CMediaPlayer* m_mediaPlayer;
    CRealplayer* m_realPlayer;
    CShockwaveflash* m_flash;
    CMediaSoundCtl* m_volume;
    CMorlenScrollBar* m_seekBar;
    std::string m_programFolder;
    std::unique_ptr<MediaPlayerControl> m_media;
    std::unique_ptr<RealPlayerControl> m_real;
    ActivePlayer* m_active = nullptr;
    QTimer m_timeTimer; ///< the time display while the media player's form shows
};

} // namespace kembo::client
