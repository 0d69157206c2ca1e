#include "ui/BitmapDialog.h"

#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

namespace kembo::client {

BitmapDialog::BitmapDialog(QWidget* owner, Qt::WindowFlags flags, int backgroundBitmap, QSize fallback,
                           std::span<const ControlSpec> controls, int dragHeight)
    : QDialog(owner, flags | Qt::FramelessWindowHint)
{
    auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(backgroundBitmap), QColor(0xF5, 0xF8, 0xFA));
    frame->setDragHeight(dragHeight);
    setFixedSize(frame->sizeOr(fallback));
    m_controls = ControlTable::place(this, controls);
}

QAbstractButton* BitmapDialog::button(int id) const
{
    return qobject_cast<QAbstractButton*>(control(id));
}

void BitmapDialog::centreOnScreen()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->geometry().center() - rect().center());
}

void BitmapDialog::drawOnPicture(QWidget* widget)
{
    widget->setFont(ControlTable::captionFont());
    // Labels and check boxes leave their ground unpainted by default; the
    // palette (not a style sheet) keeps the check box's own indicator.
    widget->setAutoFillBackground(false);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(0x1C, 0x25, 0x2C));
    palette.setColor(QPalette::Text, QColor(0x1C, 0x25, 0x2C));
    widget->setPalette(palette);
}

} // namespace kembo::client
