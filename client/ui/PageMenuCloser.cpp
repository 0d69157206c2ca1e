#include "ui/PageMenuCloser.h"

#include "ui/CExplorer.h"

#include <QApplication>
#include <QMouseEvent>

namespace kembo::client {

PageMenuCloser::PageMenuCloser(CExplorer* page, QObject* parent)
    : QObject(parent)
    , m_page(page)
{
    qApp->installEventFilter(this);
    // A menu left open while the person works in another program would still
    // hang over the page when they come back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            close();
    });
}

PageMenuCloser::~PageMenuCloser()
{
    qApp->removeEventFilter(this);
}

void PageMenuCloser::close()
{
    if (m_page)
        m_page->callScriptLater(QString::fromLatin1(CloseScript));
}

bool PageMenuCloser::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here, also those of objects that are
    // being torn down or that the web engine built without type information:
    // only a press is looked at, and only a widget's.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !m_page ||
        static_cast<QWidget*>(watched)->window() != m_page->window())
        return QObject::eventFilter(watched, event);
    const auto* press = static_cast<QMouseEvent*>(event);
    const QRect area(m_page->mapToGlobal(QPoint(0, 0)), m_page->size());
    if (press->timestamp() != m_lastPressTimestamp && !area.contains(press->globalPosition().toPoint()))
    {
        m_lastPressTimestamp = press->timestamp();
        close();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kembo::client
