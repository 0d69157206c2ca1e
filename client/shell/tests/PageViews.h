#pragma once

#include "../../service/tests/WaitScale.h"
#include "ui/CExplorer.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

namespace kembo::client::test {

/// The bound of one script's answer. A page that navigates while a script
/// of it runs may never answer, so a condition polled through scripts asks
/// again soon instead of spending its whole bound on one lost answer.
inline const int ScriptAnswerWaitMs = scaledWait(5000);

/// Runs `script` in `page` and waits (bounded) for its value. The answer is
/// kept beside the callback, not on this stack: one that comes after the
/// bound finds nobody waiting instead of writing into a returned frame.
inline QVariant evaluate(QWebEnginePage* page, const QString& script, int waitMs = ScriptAnswerWaitMs)
{
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    return QTest::qWaitFor([&] { return answer->done; }, waitMs) ? answer->value : QVariant();
}

inline QVariant evaluate(CExplorer* view, const QString& script, int waitMs = ScriptAnswerWaitMs)
{
    return evaluate(view->page(), script, waitMs);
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
