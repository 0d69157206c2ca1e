#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace kembo::client {

class MpvPlayer;

/// The media player of the player panel (control 1038) with the members and
/// events the panel uses, played by MpvPlayer: `URL`, `close`, `uiMode`, the
/// controls (play, pause, fast forward and reverse, the current position in
/// seconds and as text), the settings (volume 0..100, mute), the current
/// media's duration, `playState`, `status` and `fullScreen`; the events
/// StatusChange and PlayStateChange.
///
/// Play states: 1 stopped, 2 paused, 3 playing, 4 scanning forwards,
/// 5 scanning backwards, 8 media ended (followed by 1), 9 opening, 10 ready.
/// uiMode "invisible" hides the picture (sound still plays); any other mode
/// shows it. While sound plays with the picture hidden (an audio clip), the
/// control shows a calm card with a note instead of a dead black well.
/// User-interface thread only.
class CMediaPlayer : public QWidget
{
    Q_OBJECT
public:
    enum PlayState
    {
        Undefined = 0,
        Stopped = 1,
        Paused = 2,
        Playing = 3,
        ScanForward = 4,
        ScanReverse = 5,
        MediaEnded = 8,
        Transitioning = 9,
        Ready = 10
    };

    explicit CMediaPlayer(QWidget* parent = nullptr);

    void setURL(const QString& url);
    QString URL() const;
    void close();
    QString uiMode() const { return m_uiMode; }
    void setUiMode(const QString& mode);

    // controls
    void play();
    void pause();
    void fastForward();
    void fastReverse();
    double currentPosition() const;
    void setCurrentPosition(double seconds);
    QString currentPositionString() const;

    // settings
    int volume() const;
    void setVolume(int volume);
    bool mute() const;
    void setMute(bool mute);

    /// currentMedia.duration, seconds.
    double duration() const;
    int playState() const { return m_playState; }
    QString status() const { return m_status; }
    void setFullScreen(bool fullScreen);

    MpvPlayer* engine() const { return m_player; }
    /// True while the audio card shows (picture hidden, a clip open).
    bool showsAudioCard() const;

signals:
    void StatusChange();
    void PlayStateChange(int newState);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPlayState(int state);
    void setStatus(const QString& status);
    void stepBackwards();

    MpvPlayer* m_player;
    QString m_uiMode = QStringLiteral("full");
    int m_playState = Undefined;
    QString m_status;
    QTimer m_reverseTimer; ///< the core plays forwards only: reverse is steps back
};

} // namespace kembo::client
