#pragma once

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

namespace kembo::client {

/// Moves a caption-less window when its title strip is pressed and dragged:
/// the window manager moves it when it can, else the window follows the
/// pointer. A window forwards its mouse press and move events.
/// User-interface thread only.
class WindowDragger
{
public:
    /// Starts a move when the left button is pressed inside `strip`; true
    /// when the press was taken.
    bool press(QWidget* window, QMouseEvent* event, const QRect& strip);
    void move(QWidget* window, QMouseEvent* event);

private:
    QPoint m_offset;
    bool m_following = false;
};

} // namespace kembo::client
