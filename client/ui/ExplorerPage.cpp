#include "ui/ExplorerPage.h"

#include "ui/CExplorer.h"

#include <QDebug>

namespace kembo::client {

ExplorerPage::ExplorerPage(QWebEngineProfile* profile, CExplorer* explorer, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_explorer(explorer)
{
}

bool ExplorerPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The encoded form is what the page asked for; QUrl::toString() would
    // decode the escapes once already.
    const QByteArray encoded = url.toEncoded();
    if (m_catcher)
    {
        m_catcher = false;
        emit addressCaught(encoded);
        return false;
    }
    if (!isMainFrame || !m_explorer)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    return !m_explorer->raiseBeforeNavigate2(encoded);
}

QWebEnginePage* ExplorerPage::createWindow(WebWindowType)
{
    return m_explorer ? m_explorer->raiseNewWindow() : nullptr;
}

void ExplorerPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                            const QString& source)
{
    if (level == ErrorMessageLevel)
        qInfo().noquote() << "page script:" << source << line << message;
}

} // namespace kembo::client
