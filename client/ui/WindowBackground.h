#pragma once

#include <QColor>
#include <QPixmap>

class QWidget;

namespace kembo::client {

/// Paints a window's background picture at its top left corner, or the
/// flat `fallback` colour over the whole window while the picture is
/// missing. Call from the window's paintEvent.
void paintWindowBackground(QWidget& window, const QPixmap& picture, const QColor& fallback);

} // namespace kembo::client
