#include "ui/MovieControlBar.h"

#include "browse/ListDocuments.h"
#include "ui/ControlTable.h"
#include "ui/MpvPlayer.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kembo::client {

namespace {

const QColor Chrome(0x1E, 0x2A, 0x33);
const QColor ChromeRaised(0x2A, 0x39, 0x44);
const QColor Accent(0xFF, 0x00, 0x99);
const QColor TextOnChrome(0xF0, 0xF0, 0xF0);
const QColor Rail(0x5B, 0x6B, 0x75);
constexpr int VolumeWidth = 56;

QString clock(double seconds)
{
    return QString::fromStdString(ListDocuments::formatPlayTime(static_cast<long long>(std::max(0.0, seconds) * 1000)));
}

} // namespace

MovieControlBar::MovieControlBar(MpvPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
{
    setFixedHeight(Height);
    setCursor(Qt::PointingHandCursor);
    connect(&player, &MpvPlayer::positionChanged, this, [this](double seconds) {
        m_position = seconds;
        update();
    });
    connect(&player, &MpvPlayer::durationChanged, this, [this](double seconds) {
        m_duration = seconds;
        update();
    });
    connect(&player, &MpvPlayer::pausedChanged, this, [this](bool paused) {
        m_paused = paused;
        update();
    });
    connect(&player, &MpvPlayer::stopped, this, [this] {
        m_position = 0;
        m_duration = 0;
        update();
    });
}

QString MovieControlBar::timeText() const
{
    return clock(m_position) + QStringLiteral(" / ") + clock(m_duration);
}

QRect MovieControlBar::fullScreenRect() const
{
    return {width() - 28, 3, 24, 24};
}

QRect MovieControlBar::volumeRect() const
{
    return {fullScreenRect().left() - 8 - VolumeWidth, 0, VolumeWidth, Height};
}

QRect MovieControlBar::seekRect() const
{
    const int left = timeRect().right() + 8;
    return {left, 0, volumeRect().left() - 24 - left, Height};
}

void MovieControlBar::drawRail(QPainter& painter, const QRect& area, double fraction) const
{
    const QRectF rail(area.left(), area.center().y() - 2, area.width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Rail);
    painter.drawRoundedRect(rail, 2, 2);
    QRectF filled = rail;
    filled.setWidth(rail.width() * std::clamp(fraction, 0.0, 1.0));
    painter.setBrush(Accent);
    painter.drawRoundedRect(filled, 2, 2);
    painter.setBrush(TextOnChrome);
    painter.drawEllipse(QPointF(filled.right(), rail.center().y()), 5, 5);
}

void MovieControlBar::drawPlayGlyph(QPainter& painter) const
{
    const QRectF r = playRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChromeRaised);
    painter.drawRoundedRect(r, 4, 4);
    painter.setBrush(TextOnChrome);
    const bool showPlay = m_paused || !m_player.isLoaded() || m_player.hasEnded();
    if (showPlay)
    {
        QPainterPath triangle;
        triangle.moveTo(r.left() + 9, r.top() + 6);
        triangle.lineTo(r.left() + 18, r.center().y());
        triangle.lineTo(r.left() + 9, r.bottom() - 6);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        return;
    }
    painter.drawRect(QRectF(r.left() + 8, r.top() + 6, 3, 12));
    painter.drawRect(QRectF(r.left() + 14, r.top() + 6, 3, 12));
}

void MovieControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient chrome(0, 0, 0, height());
    chrome.setColorAt(0, ChromeRaised);
    chrome.setColorAt(1, Chrome);
    painter.fillRect(rect(), chrome);
    drawPlayGlyph(painter);

    QFont font = ControlTable::captionFont();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(TextOnChrome);
    painter.drawText(timeRect(), Qt::AlignCenter, timeText());

    drawRail(painter, seekRect(), m_duration > 0 ? m_position / m_duration : 0);

    // A small speaker, then the volume rail.
    const QRect volume = volumeRect();
    const int speakerX = volume.left() - 18;
    const int middle = height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(TextOnChrome);
    QPainterPath speaker;
    speaker.moveTo(speakerX, middle - 3);
    speaker.lineTo(speakerX + 4, middle - 3);
    speaker.lineTo(speakerX + 9, middle - 7);
    speaker.lineTo(speakerX + 9, middle + 7);
    speaker.lineTo(speakerX + 4, middle + 3);
    speaker.lineTo(speakerX, middle + 3);
    speaker.closeSubpath();
    painter.drawPath(speaker);
    if (m_player.isMuted())
    {
        painter.setPen(QPen(Accent, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(speakerX + 11, middle - 4, speakerX + 16, middle + 4);
    }
    drawRail(painter, volume, m_player.volume() / 100.0);

    // Full screen: four corners.
    const QRectF full = QRectF(fullScreenRect()).adjusted(6, 6, -6, -6);
    painter.setPen(QPen(TextOnChrome, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const qreal c = 4;
    painter.drawPolyline(QPolygonF({full.topLeft() + QPointF(0, c), full.topLeft(), full.topLeft() + QPointF(c, 0)}));
    painter.drawPolyline(QPolygonF({full.topRight() - QPointF(c, 0), full.topRight(), full.topRight() + QPointF(0, c)}));
    painter.drawPolyline(
        QPolygonF({full.bottomLeft() - QPointF(0, c), full.bottomLeft(), full.bottomLeft() + QPointF(c, 0)}));
    painter.drawPolyline(
        QPolygonF({full.bottomRight() - QPointF(c, 0), full.bottomRight(), full.bottomRight() - QPointF(0, c)}));
}

void MovieControlBar::togglePlay()
{
    if (!m_player.isLoaded())
    {
        if (!m_player.address().isEmpty())
            m_player.load(m_player.address());
        return;
    }
    if (m_player.hasEnded())
    {
        m_player.seek(0);
        m_player.setPaused(false);
        return;
    }
    m_player.setPaused(!m_player.isPaused());
}

void MovieControlBar::dragTo(int x)
{
    if (m_dragging == Dragging::Seek && m_duration > 0)
    {
        const QRect seek = seekRect();
        m_position = m_duration * std::clamp(double(x - seek.left()) / seek.width(), 0.0, 1.0);
        m_player.seek(m_position);
    }
    else if (m_dragging == Dragging::Volume)
    {
        const QRect volume = volumeRect();
        m_player.setVolume(static_cast<int>(100 * std::clamp(double(x - volume.left()) / volume.width(), 0.0, 1.0)));
    }
    update();
}

void MovieControlBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (playRect().contains(at))
        togglePlay();
    else if (fullScreenRect().contains(at))
        m_player.setFullScreen(true);
    else if (seekRect().contains(at))
        m_dragging = Dragging::Seek;
    else if (volumeRect().contains(at))
        m_dragging = Dragging::Volume;
    else if (QRect(volumeRect().left() - 20, 0, 16, Height).contains(at))
        m_player.setMuted(!m_player.isMuted());
    dragTo(at.x());
    update();
}

void MovieControlBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging != Dragging::Nothing)
        dragTo(event->position().toPoint().x());
}

void MovieControlBar::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = Dragging::Nothing;
}

} // namespace kembo::client
