#include "ui/WindowBackground.h"

#include <QPainter>
#include <QWidget>

namespace kembo::client {

void paintWindowBackground(QWidget& window, const QPixmap& picture, const QColor& fallback)
{
    QPainter painter(&window);
    if (picture.isNull())
        painter.fillRect(window.rect(), fallback);
    else
        painter.drawPixmap(0, 0, picture);
}

} // namespace kembo::client
