#pragma once

#include <QPixmap>
#include <QWidget>

namespace kembo::client {

/// A horizontal slider drawn from pictures: a background pattern, the track
/// left of the thumb filled with picture 304, and a thumb picture with white
/// as its key colour. Dragging the thumb, or pressing the track away from it
/// (the thumb then centres under the pointer), emits `valueNotified` for
/// every new value, once per value; `setValue` emits nothing.
/// User-interface thread only.
class CMorlenScrollBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FilledBitmap = 304;

    explicit CMorlenScrollBar(QWidget* parent = nullptr);

    /// Places the slider at `rect` with its pictures and the range 0..range.
    /// False when the thumb picture is missing.
    bool create(const QRect& rect, int backgroundBitmap, int thumbBitmap, int range = 100);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int thumbPosition() const { return m_thumbPosition; }
    int lastValue() const { return m_lastValue; }

signals:
    void valueNotified(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int travel() const;
    void moveThumbTo(int position);
    int valueAt(int position) const;
    void notifyIfChanged(int value);

    QPixmap m_background;
    QPixmap m_filled;
    QPixmap m_thumb;
    int m_thumbPosition = 0;
    int m_dragOffset = 0;
    bool m_dragging = false;
    int m_range = 100;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_lastValue = 0;
};

} // namespace kembo::client
