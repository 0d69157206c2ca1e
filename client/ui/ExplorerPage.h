#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWebEnginePage>

namespace kembo::client {

class CExplorer;

/// The page behind a `CExplorer`: it turns the browser's navigation requests
/// and new-window requests into the wrapper's events. A page created only to
/// catch one new window's address (NewWindow3) reports that address and is
/// then thrown away without loading anything.
/// User-interface thread only.
class ExplorerPage : public QWebEnginePage
{
    Q_OBJECT
public:
    /// The page of `explorer`; `explorer` may be null for a catcher page.
    ExplorerPage(QWebEngineProfile* profile, CExplorer* explorer, QObject* parent);

    /// Makes this a catcher: its first navigation is reported by
    /// `addressCaught` and cancelled.
    void catchFirstNavigation() { m_catcher = true; }

signals:
    void addressCaught(const QByteArray& encodedUrl);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QPointer<CExplorer> m_explorer;
    bool m_catcher = false;
};

} // namespace kembo::client
