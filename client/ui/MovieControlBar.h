#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace kembo::client {

class MpvPlayer;

/// The Flash video movie's own control bar, drawn in the skin's colours
/// (chrome, accent, text on chrome): play/pause, the time as "mm:ss / mm:ss",
/// a seek bar, volume and full screen. It follows and drives one MpvPlayer.
/// User-interface thread only.
class MovieControlBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 30;

    MovieControlBar(MpvPlayer& player, QWidget* parent = nullptr);

    /// "mm:ss / mm:ss" (position / duration).
    QString timeText() const;

    // Where the parts are (for tests that click them).
    QRect playRect() const { return {4, 3, 24, 24}; }
    QRect timeRect() const { return {32, 0, 84, Height}; }
    QRect seekRect() const;
    QRect volumeRect() const;
    QRect fullScreenRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Dragging
    {
        Nothing,
        Seek,
        Volume
    };
    void togglePlay();
    void dragTo(int x);
    void drawPlayGlyph(QPainter& painter) const;
    void drawRail(QPainter& painter, const QRect& rail, double fraction) const;

    MpvPlayer& m_player;
    double m_position = 0;
    double m_duration = 0;
    bool m_paused = false;
    Dragging m_dragging = Dragging::Nothing;
};

} // namespace kembo::client
