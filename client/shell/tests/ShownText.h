#pragma once

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace kembo::client::test {

/// What a widget's tooltip shows a person: Qt draws a tooltip that might be
/// rich text as rich text, any other as it is.
inline QString shownToolTip(const QWidget* widget)
{
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

/// True when `label` shows `text` as the characters it holds.
inline bool showsLiterally(const QLabel* label, const QString& text)
{
    return label->textFormat() == Qt::PlainText && label->text() == text;
}

} // namespace kembo::client::test
