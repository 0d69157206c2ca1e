#include "ui/PlainText.h"

#include <QLabel>

namespace kembo::client {

void PlainText::keep(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
}

QString PlainText::toolTip(const QString& text)
{
    // A tooltip has no text format of its own: a leading tag makes the whole
    // of it rich text, in which the escaped characters stand for themselves.
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace kembo::client
