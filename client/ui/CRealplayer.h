#pragma once

#include <QString>
#include <QWidget>

namespace kembo::client {

class MpvPlayer;

/// The RealPlayer control of the player panel (control 1082) with the
/// members the panel uses, played by MpvPlayer: source, play, play/pause,
/// stop, volume and mute (read and set), length and position in
/// milliseconds, full screen; events for the play state (0 stopped,
/// 3 playing, 4 paused), mute, position (position, length) and status text.
/// The control's private switches of the original (its properties 104 and
/// 106, its method 307) have no meaning for this player and are not kept.
/// User-interface thread only.
class CRealplayer : public QWidget
{
    Q_OBJECT
public:
    enum PlayState
    {
        Stopped = 0,
        Contacting = 1,
        Playing = 3,
        Paused = 4
    };

    explicit CRealplayer(QWidget* parent = nullptr);

    void setSource(const QString& url);
    QString source() const;
    void doPlay();
    void doPlayPause();
    void doStop();
    int volume() const;
    void setVolume(int volume);
    bool mute() const;
    void setMute(bool mute);
    /// Milliseconds.
    int length() const;
    void setPosition(int milliseconds);
    int position() const;
    void setFullScreen();
    int playState() const { return m_playState; }

    MpvPlayer* engine() const { return m_player; }

signals:
    void PlayStateChange(int newState);
    void MuteChange(bool muted);
    void PositionChange(int position, int length);
    void ShowStatus(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPlayState(int state);

    MpvPlayer* m_player;
    QString m_source;
    int m_playState = Stopped;
    int m_lastReportedMs = -1;
};

} // namespace kembo::client
