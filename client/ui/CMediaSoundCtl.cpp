#include "ui/CMediaSoundCtl.h"

#include "ui/SkinLibrary.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kembo::client {

CMediaSoundCtl::CMediaSoundCtl(QWidget* parent)
    : QWidget(parent)
    , m_background(SkinLibrary::bitmap(BackgroundBitmap))
    , m_filled(SkinLibrary::bitmap(FilledBitmap))
    , m_knob(SkinLibrary::bitmap(KnobBitmap))
    , m_knobHover(SkinLibrary::bitmap(KnobHoverBitmap))
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void CMediaSoundCtl::setValue(int value)
{
    m_value = std::clamp(value, 0, 100);
    m_knobPosition = m_value * (KnobMax - KnobMin) / 100 + KnobMin;
    update();
}

QRect CMediaSoundCtl::knobRect() const
{
    return QRect(QPoint(m_knobPosition - 2, 4), m_knob.isNull() ? QSize(6, 12) : m_knob.size());
}

void CMediaSoundCtl::moveKnobTo(int x)
{
    m_knobPosition = std::clamp(x, KnobMin, KnobMax);
    update();
    m_value = (m_knobPosition - KnobMin) * 100 / (KnobMax - KnobMin);
    emit valueNotified(m_value);
}

void CMediaSoundCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawTiledPixmap(rect(), m_background);
    const QRect filled(0, 0, m_knobPosition - 2, 19);
    if (!m_filled.isNull())
        painter.drawTiledPixmap(filled, m_filled);
    else
        painter.fillRect(filled, QColor(0xFF, 0x00, 0x99));
    const QPixmap& knob = m_hover ? m_knobHover : m_knob;
    if (!knob.isNull())
        painter.drawPixmap(knobRect().topLeft(), knob);
}

void CMediaSoundCtl::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (event->button() != Qt::LeftButton || x < KnobMin || x > KnobMin + 60)
        return;
    m_dragging = true;
    if (x != m_knobPosition)
        moveKnobTo(x);
}

void CMediaSoundCtl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragging && point.x() != m_knobPosition)
        moveKnobTo(point.x());
    const bool over = knobRect().contains(point);
    if (over != m_hover)
    {
        m_hover = over;
        update();
    }
}

void CMediaSoundCtl::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void CMediaSoundCtl::leaveEvent(QEvent* event)
{
    if (m_hover)
    {
        m_hover = false;
        update();
    }
    QWidget::leaveEvent(event);
}

} // namespace kembo::client
