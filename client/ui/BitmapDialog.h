#pragma once

#include "ui/ControlTable.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>

#include <span>

namespace kembo::client {

/// A caption-less window painted with one background picture of the resource
/// file, which also fixes its size (the tips and small dialogs): a
/// SkinnedFrame. Its controls come from a table; a press inside the drag
/// strip moves the window.
/// User-interface thread only.
class BitmapDialog : public QDialog
{
    Q_OBJECT
public:
    QWidget* control(int id) const { return m_controls.value(id); }
    QAbstractButton* button(int id) const;

protected:
    /// A press in the top `dragHeight` pixels drags the window (0: it cannot
    /// be dragged); `fallback` is the size while the picture is missing.
    BitmapDialog(QWidget* owner, Qt::WindowFlags flags, int backgroundBitmap, QSize fallback,
                 std::span<const ControlSpec> controls, int dragHeight);

    /// Centres the window on the screen it would open on.
    void centreOnScreen();
    /// Runs `handler` when button `id` is clicked.
    template <typename Owner>
    void onClick(int id, void (Owner::*handler)())
    {
        connect(button(id), &QAbstractButton::clicked, static_cast<Owner*>(this), handler);
    }
    template <typename Handler>
    void onClick(int id, Handler handler)
    {
        connect(button(id), &QAbstractButton::clicked, this, handler);
    }
    /// A text drawn straight on the picture: transparent, in the body text
    /// colour and the caption font.
    static void drawOnPicture(QWidget* widget);

private:
    QHash<int, QWidget*> m_controls;
};

} // namespace kembo::client
