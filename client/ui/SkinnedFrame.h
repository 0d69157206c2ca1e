#pragma once

#include "ui/WindowDragger.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QRect>

class QWidget;

namespace kembo::client {

/// The skin of a caption-less window: paints its background picture under
/// the window's children and lets a press in the window's drag strip move
/// it. It watches the window's paint, press and move events and passes them
/// on, so the window's own handlers still run (after the background is
/// painted); one frame serves dialogs, pages and the main window alike.
///
/// A child of the window, made in the window's constructor; it lives and
/// dies with it. User-interface thread only.
class SkinnedFrame : public QObject
{
public:
    enum class Fill
    {
        AtCorner, ///< the picture once, at the place's top left corner
        Tiled     ///< the picture repeated over the whole window
    };

    /// Paints `picture`; while it is missing, the flat `fallback` colour over
    /// the place (an invalid colour paints nothing: the window paints itself).
    /// The place is the whole window until `setPlace`. No drag strip yet.
    SkinnedFrame(QWidget* window, QPixmap picture, QColor fallback, Fill fill = Fill::AtCorner);

    const QPixmap& picture() const { return m_picture; }
    /// The picture's size, or `fallback` while it is missing: the size of a
    /// window drawn on it.
    QSize sizeOr(QSize fallback) const { return m_picture.isNull() ? fallback : m_picture.size(); }

    /// Draws the picture at `place`'s corner, and the fallback over `place`.
    void setPlace(const QRect& place) { m_place = place; }
    /// A left press in the top `height` pixels, the window's whole width,
    /// moves the window.
    void setDragHeight(int height);
    /// A left press inside `strip` moves the window; an empty strip: it stays.
    void setDragStrip(const QRect& strip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();
    QRect dragStrip() const;

    QWidget* m_window;
    QPixmap m_picture;
    QColor m_fallback;
    Fill m_fill;
    QRect m_place;
    QRect m_dragStrip;
    int m_dragHeight = 0;
    WindowDragger m_dragger;
};

} // namespace kembo::client
