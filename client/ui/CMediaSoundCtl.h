#pragma once

#include <QPixmap>
#include <QWidget>

namespace kembo::client {

/// The player panel's small volume control: background picture 301, the part
/// left of the knob filled with 302, the knob 284 (285 while the pointer is
/// over it) at x = 8 + value × 57 / 100. A press between x 8 and 68 or a drag
/// moves the knob and emits `valueNotified` with every change; `setValue`
/// emits nothing. User-interface thread only.
class CMediaSoundCtl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 301;
    static constexpr int FilledBitmap = 302;
    static constexpr int KnobBitmap = 284;
    static constexpr int KnobHoverBitmap = 285;
    static constexpr int KnobMin = 8;
    static constexpr int KnobMax = 65;

    explicit CMediaSoundCtl(QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }
    int knobPosition() const { return m_knobPosition; }
    bool isKnobHovered() const { return m_hover; }

signals:
    void valueNotified(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void moveKnobTo(int x);
    QRect knobRect() const;

    QPixmap m_background;
    QPixmap m_filled;
    QPixmap m_knob;
    QPixmap m_knobHover;
    bool m_dragging = false;
    bool m_hover = false;
    int m_value = 0;
    int m_knobPosition = KnobMin;
};

} // namespace kembo::client
