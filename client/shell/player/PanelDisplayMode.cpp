#include "shell/player/PanelDisplayMode.h"

#include "shell/player/CDlgRightPart.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace kembo::client {

namespace {

QRect toRect(const DisplayLayout::Box& box)
{
    return {box.x, box.y, box.width, box.height};
}

void showPictures(QWidget* button, int first)
{
    static_cast<CMorlenBitmapButton*>(button)->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
}

} // namespace

PanelDisplayMode::PanelDisplayMode(const QHash<int, QWidget*>& controls, QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_mainWindow(mainWindow)
{
}

void PanelDisplayMode::switchMode()
{
    m_mode = m_mode == Mode::Complete ? Mode::Compact : Mode::Complete;
    showModeButton();
    applyLayout();
    applyRegion();
    emit modeChanged(m_mode);
}

void PanelDisplayMode::showModeButton()
{
    auto* button = static_cast<CMorlenBitmapButton*>(control(CDlgRightPart::ModeButton));
    const bool complete = m_mode == Mode::Complete;
    button->setText(QString::fromUtf8(complete ? CompleteCaption : CompactCaption));
    showPictures(button, complete ? 525 : 530);
    button->setToolTip(complete ? QStringLiteral("精简模式") : QStringLiteral("完整模式"));
}

void PanelDisplayMode::applyLayout()
{
    for (auto entry = m_controls.cbegin(); entry != m_controls.cend(); ++entry)
    {
        const std::optional<DisplayLayout::Box> box = DisplayLayout::place(m_mode, entry.key());
        if (!box || entry.key() == CDlgRightPart::FlashId)
            continue;
        if (box->width == 0)
            entry.value()->move(box->x, box->y);
        else
            entry.value()->setGeometry(toRect(*box));
    }
    placeFlash(control(CDlgRightPart::FlashId)->isVisible());
    control(CDlgRightPart::TitleText)->setVisible(DisplayLayout::showsTitle(m_mode));
}

void PanelDisplayMode::placeFlash(bool visible)
{
    QWidget* flash = control(CDlgRightPart::FlashId);
    const QRect place = toRect(*DisplayLayout::place(m_mode, CDlgRightPart::FlashId));
    flash->setGeometry(visible ? place : QRect(place.topLeft(), QSize(0, 0)));
    flash->setVisible(visible);
    if (visible)
        flash->raise();
}

void PanelDisplayMode::applyRegion()
{
    if (!m_mainWindow)
        return;
    const QPixmap compact = SkinLibrary::bitmap(DisplayLayout::CompactBackground);
    const DisplayLayout::Region region = DisplayLayout::mainWindowRegion(
        m_mode, compact.isNull() ? 412 : compact.width(), compact.isNull() ? 430 : compact.height());
    const QRect box = toRect(region.box);
    if (region.cornerEllipse == 0)
    {
        m_mainWindow->setMask(QRegion(box));
        // Complete mode: the main window comes back to the screen's centre.
        if (const QScreen* screen = m_mainWindow->screen())
        {
            const QRect area = screen->availableGeometry();
            m_mainWindow->move(area.x() + std::max(0, (area.width() - m_mainWindow->width()) / 2),
                               area.y() + std::max(0, (area.height() - m_mainWindow->height()) / 2));
        }
        return;
    }
    QPainterPath rounded;
    const qreal radius = region.cornerEllipse / 2.0;
    rounded.addRoundedRect(QRectF(box), radius, radius);
    m_mainWindow->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void PanelDisplayMode::toggleTopmost()
{
    m_topmost = !m_topmost;
    showPictures(control(CDlgRightPart::TopmostButton), m_topmost ? 520 : 515);
    emit topmostChanged(m_topmost);
    if (!m_mainWindow)
        return;
    const QRect geometry = m_mainWindow->geometry();
    const bool visible = m_mainWindow->isVisible();
    m_mainWindow->setWindowFlag(Qt::WindowStaysOnTopHint, m_topmost);
    m_mainWindow->setGeometry(geometry);
    if (visible)
        m_mainWindow->show();
}

} // namespace kembo::client
