#include "ui/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kembo::client {

bool WindowDragger::press(QWidget* window, QMouseEvent* event, const QRect& strip)
{
    m_following = false;
    if (event->button() != Qt::LeftButton || !strip.contains(event->position().toPoint()))
        return false;
    if (window->windowHandle() && window->windowHandle()->startSystemMove())
        return true;
    m_following = true;
    m_offset = event->globalPosition().toPoint() - window->pos();
    return true;
}

void WindowDragger::move(QWidget* window, QMouseEvent* event)
{
    if (m_following && (event->buttons() & Qt::LeftButton))
        window->move(event->globalPosition().toPoint() - m_offset);
}

} // namespace kembo::client
