#include "ui/CMorlenScrollBar.h"

#include "ui/SkinLibrary.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace kembo::client {

CMorlenScrollBar::CMorlenScrollBar(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

bool CMorlenScrollBar::create(const QRect& rect, int backgroundBitmap, int thumbBitmap, int range)
{
    m_range = range == 0 ? 1 : range;
    m_background = SkinLibrary::bitmap(backgroundBitmap);
    m_filled = SkinLibrary::bitmap(FilledBitmap);
    m_thumb = SkinLibrary::keyed(SkinLibrary::bitmap(thumbBitmap), Qt::white);
    setGeometry(rect);
    return !m_thumb.isNull();
}

void CMorlenScrollBar::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_range = maximum - minimum;
}

int CMorlenScrollBar::travel() const
{
    return std::max(0, width() - m_thumb.width());
}

void CMorlenScrollBar::setValue(int value)
{
    value = std::max(std::min(value, m_maximum), m_minimum);
    if (m_range == 0)
        m_range = 1;
    // Positions are milliseconds for long clips: travel × offset passes 2^31
    // after about two hours, so the product is taken in 64 bits.
    m_thumbPosition = static_cast<int>(std::int64_t{travel()} * (value - m_minimum) / m_range);
    update();
}

int CMorlenScrollBar::valueAt(int position) const
{
    if (travel() == 0)
        return m_minimum;
    return static_cast<int>(std::int64_t{m_range} * position / travel() + m_minimum);
}

void CMorlenScrollBar::notifyIfChanged(int value)
{
    if (value == m_lastValue)
        return;
    m_lastValue = value;
    emit valueNotified(value);
}

void CMorlenScrollBar::moveThumbTo(int position)
{
    position = std::clamp(position, 0, travel());
    if (position != m_thumbPosition)
    {
        m_thumbPosition = position;
        update();
    }
    notifyIfChanged(valueAt(position));
}

void CMorlenScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawTiledPixmap(rect(), m_background);
    else
        painter.fillRect(rect(), QColor(0x2A, 0x39, 0x44));
    const QRect filled(0, 0, m_thumbPosition, m_thumb.isNull() ? height() : m_thumb.height());
    if (!m_filled.isNull())
        painter.drawTiledPixmap(filled, m_filled);
    else
        painter.fillRect(filled, QColor(0xFF, 0x00, 0x99));
    if (!m_thumb.isNull())
        painter.drawPixmap(m_thumbPosition, 0, m_thumb);
}

void CMorlenScrollBar::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    m_dragging = true;
    if (x >= m_thumbPosition && x < m_thumbPosition + m_thumb.width())
    {
        m_dragOffset = x - m_thumbPosition;
        return;
    }
    m_dragOffset = m_thumb.width() / 2;
    moveThumbTo(x - m_dragOffset);
}

void CMorlenScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        moveThumbTo(event->position().toPoint().x() - m_dragOffset);
}

void CMorlenScrollBar::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    notifyIfChanged(valueAt(m_thumbPosition));
    m_dragging = false;
}

} // namespace kembo::client
