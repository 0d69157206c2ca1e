#pragma once

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineView>

namespace kembo::client {

class ExplorerPage;

/// The web browser of every window: shows local page templates and portal
/// pages, calls the page's script functions, and reports what the windows
/// act on (the classic browser control's events):
/// - BeforeNavigate2: every main-frame navigation, with the address as the
///   browser encoded it; a handler may cancel it;
/// - NewWindow2: when a command browser is set, every window the page opens is
///   navigated in that command browser instead (its BeforeNavigate2 sees the
///   address and normally cancels);
/// - NewWindow3: without a command browser, with new-window catching on, the
///   opened window's address is reported and nothing is loaded;
/// - DocumentComplete: a page has loaded;
/// - NavigateError: a page failed to load; the browser keeps what it showed
///   and never shows an error page.
///
/// When the renderer that draws the pages dies (a crash, the system killing
/// it), every browser loads its page again; a second death within a minute
/// is said once (RendererCrashes).
///
/// Local pages may read the files beside them (XHR of "XML/*.xml"); pages from
/// elsewhere get no file access. A local page reaches the network only for
/// the portal's pictures (LocalPageRequestFilter). User-interface thread only.
class CExplorer : public QWebEngineView
{
    Q_OBJECT
public:
    /// Bound of a script call that waits for its result.
    static constexpr int DefaultScriptWaitMs = 3000;
    static constexpr const char* NoDocument = "-1";
    static constexpr const char* RendererCrashedText =
        "显示网页的程序一分钟内两次意外退出，页面已重新载入。如果还是这样，请重新启动 Kembo。";

    explicit CExplorer(QWidget* parent = nullptr);
    ~CExplorer() override;

    /// Shows `address`: a full file path or a URL. While the PageLoadGate
    /// holds this browser, it shows it once the gate opens.
    void navigate(const QString& address);

    /// Starts the page without loading anything, so its drawing surface
    /// exists before the view's window is first shown (for windows that run
    /// modal; the .cpp says why).
    void startPageNow();

    /// True once a document has finished loading (and until the next
    /// navigation starts).
    bool hasDocument() const { return m_hasDocument; }

    /// The address of the page shown.
    QUrl locationUrl() const { return url(); }

    /// Calls the page's function `name` with text arguments and returns its
    /// result as text: "-1" while no document is loaded, "" when the page
    /// lacks the function, throws, returns nothing, or does not answer
    /// within `timeoutMs`. The wait keeps painting, timers and network
    /// going and holds user input back until it ends; it never exceeds the
    /// bound.
    QString callScript(const QString& name, const QStringList& arguments = {}, int timeoutMs = DefaultScriptWaitMs);

    /// The same call for callers that ignore the result: returns at once.
    void callScriptLater(const QString& name, const QStringList& arguments = {});

    /// NewWindow2: windows opened by this browser's pages go to
    /// `commandBrowser`.
    void setCommandBrowser(CExplorer* commandBrowser) { m_commandBrowser = commandBrowser; }

    /// NewWindow3: windows opened by this browser's pages are reported by
    /// `newWindow3` (when no command browser is set).
    void setCatchNewWindows(bool on) { m_catchNewWindows = on; }

    /// Raised by the page; true when a handler cancelled the navigation.
    bool raiseBeforeNavigate2(const QByteArray& encodedUrl);
    /// Raised by the page: the page that takes a new window, or null.
    QWebEnginePage* raiseNewWindow();

    /// The script text that calls `name` with `arguments` (JSON-quoted, so no
    /// argument can change what runs).
    static QString scriptCall(const QString& name, const QStringList& arguments);

signals:
    void beforeNavigate2(const QByteArray& encodedUrl, bool* cancel);
    void newWindow3(const QByteArray& encodedUrl);
    void documentComplete(const QUrl& url);
    void navigateError(const QUrl& url);

private:
    friend class PageLoadGate;

    void loadNow(const QUrl& target);
    void loadStarted();
    void loadFinished(bool ok);
    void rendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    ExplorerPage* m_page;
    QPointer<CExplorer> m_commandBrowser;
    bool m_catchNewWindows = false;
    bool m_hasDocument = false;
    qint64 m_rendererPid = 0; ///< the process that drew the last document
    QUrl m_lastGoodUrl;
    QUrl m_requestedUrl;
};

} // namespace kembo::client
