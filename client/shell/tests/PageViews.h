#pragma once

#include "ui/CExplorer.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

namespace kembo::client::test {

/// Runs `script` in the page of `view` and waits (bounded) for its value.
inline QVariant evaluate(CExplorer* view, const QString& script, int waitMs)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, waitMs);
    return result;
}

/// A window as a person sees it: the web views painted into their places.
inline QPixmap grabWithPages(QWidget& window)
{
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    for (CExplorer* view : window.findChildren<CExplorer*>())
    {
        if (view->isVisibleTo(&window) && view->width() > 1)
            painter.drawPixmap(view->mapTo(&window, QPoint(0, 0)), view->grab());
    }
    return shot;
}

} // namespace kembo::client::test
