#include "ui/SkinnedFrame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace kembo::client {

SkinnedFrame::SkinnedFrame(QWidget* window, QPixmap picture, QColor fallback, Fill fill)
    : QObject(window)
    , m_window(window)
    , m_picture(std::move(picture))
    , m_fallback(fallback)
    , m_fill(fill)
{
    window->installEventFilter(this);
}

void SkinnedFrame::setDragHeight(int height)
{
    m_dragHeight = height;
    m_dragStrip = {};
}

void SkinnedFrame::setDragStrip(const QRect& strip)
{
    m_dragStrip = strip;
    m_dragHeight = 0;
}

QRect SkinnedFrame::dragStrip() const
{
    return m_dragHeight > 0 ? QRect(0, 0, m_window->width(), m_dragHeight) : m_dragStrip;
}

bool SkinnedFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type())
    {
    case QEvent::Paint:
        paint();
        break;
    case QEvent::MouseButtonPress:
        m_dragger.press(m_window, static_cast<QMouseEvent*>(event), dragStrip());
        break;
    case QEvent::MouseMove:
        m_dragger.move(m_window, static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

void SkinnedFrame::paint()
{
    const QRect place = m_place.isNull() ? m_window->rect() : m_place;
    QPainter painter(m_window);
    if (m_picture.isNull())
    {
        if (m_fallback.isValid())
            painter.fillRect(place, m_fallback);
    }
    else if (m_fill == Fill::Tiled)
        painter.drawTiledPixmap(m_window->rect(), m_picture);
    else
        painter.drawPixmap(place.topLeft(), m_picture);
}

} // namespace kembo::client
