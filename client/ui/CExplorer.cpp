#include "ui/CExplorer.h"

#include "service/StartTimeline.h"
#include "ui/ExplorerPage.h"
#include "ui/LocalPageRequestFilter.h"
#include "ui/PageLoadGate.h"
#include "ui/RendererCrashes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

namespace kembo::client {

namespace {

constexpr int CatcherLifetimeMs = 10000;

void applySettings(QWebEngineSettings* settings)
{
    // Local templates read the list documents beside them; nothing from the
    // network may read files. Local pages may ask for remote addresses (the
    // portal's thumbnails), but the profile's LocalPageRequestFilter lets
    // through only the portal's pictures for the program's own pages.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

QUrl addressToUrl(const QString& address)
{
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address);
    return QUrl::fromUserInput(address);
}

} // namespace

CExplorer::CExplorer(QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new ExplorerPage(QWebEngineProfile::defaultProfile(), this, this))
{
    LocalPageRequestFilter::instance();
    applySettings(m_page->settings());
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &QWebEnginePage::loadStarted, this, &CExplorer::loadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &CExplorer::loadFinished);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &CExplorer::rendererTerminated);
}

void CExplorer::rendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    m_hasDocument = false;
    const QUrl shown = url().isEmpty() ? m_requestedUrl : url();
    if (!shown.isEmpty())
        loadNow(shown);
    if (!RendererCrashes::ofProcess().note(m_rendererPid, RendererCrashes::Clock::now()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                QString::fromUtf8(RendererCrashedText), QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CExplorer::startPageNow()
{
    // The engine makes a view's drawing surface when the page first starts
    // (any script call starts it, without a load). Left to the view's first
    // showing, the surface arrives after its window is on the screen, and
    // Qt rebuilds that window's native window for it: a dialog in exec()
    // is then no longer the application's modal window.
    m_page->runJavaScript(QStringLiteral("void 0"));
}

CExplorer::~CExplorer() = default;

void CExplorer::navigate(const QString& address)
{
    const QUrl target = addressToUrl(address);
    // A missing local page is a navigation error like any other: report it
    // and keep the content.
    if (target.isLocalFile() && !QFileInfo(target.toLocalFile()).isFile())
    {
        emit navigateError(target);
        return;
    }
    if (PageLoadGate::holds(this, target))
        return;
    loadNow(target);
}

void CExplorer::loadNow(const QUrl& target)
{
    m_requestedUrl = target;
    m_page->load(target);
}

void CExplorer::loadStarted()
{
    StartTimeline::mark("page started " + m_requestedUrl.fileName().toStdString());
    m_hasDocument = false;
}

void CExplorer::loadFinished(bool ok)
{
    StartTimeline::mark("page finished " + url().fileName().toStdString());
    if (ok)
    {
        m_hasDocument = true;
        m_rendererPid = m_page->renderProcessPid();
        m_lastGoodUrl = url();
        emit documentComplete(url());
        return;
    }
    // Without error pages the engine leaves the previous document in place:
    // it is still there to be scripted.
    m_hasDocument = m_lastGoodUrl.isValid() && url() == m_lastGoodUrl;
    emit navigateError(m_requestedUrl);
}

QString CExplorer::scriptCall(const QString& name, const QStringList& arguments)
{
    const QByteArray quotedName = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    const QByteArray quotedArguments = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    return QStringLiteral(
               "(function(){var f=window[%1[0]];if(typeof f!=='function')return '';"
               "try{var r=f.apply(window,%2);return (r===undefined||r===null)?'':String(r);}catch(e){return '';}})()")
        .arg(QString::fromUtf8(quotedName), QString::fromUtf8(quotedArguments));
}

QString CExplorer::callScript(const QString& name, const QStringList& arguments, int timeoutMs)
{
    if (!m_hasDocument)
        return QString::fromLatin1(NoDocument);
    struct Wait
    {
        QString result;
        bool answered = false;
        QEventLoop loop;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<Wait> waiting = wait;
    m_page->runJavaScript(scriptCall(name, arguments), [waiting](const QVariant& value) {
        // A late answer after the bound finds nobody waiting.
        if (auto w = waiting.lock())
        {
            w->result = value.toString();
            w->answered = true;
            w->loop.quit();
        }
    });
    if (!wait->answered)
    {
        QTimer::singleShot(timeoutMs, &wait->loop, &QEventLoop::quit);
        wait->loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return wait->answered ? wait->result : QString();
}

void CExplorer::callScriptLater(const QString& name, const QStringList& arguments)
{
    if (m_hasDocument)
        m_page->runJavaScript(scriptCall(name, arguments));
}

bool CExplorer::raiseBeforeNavigate2(const QByteArray& encodedUrl)
{
    bool cancel = false;
    emit beforeNavigate2(encodedUrl, &cancel);
    return cancel;
}

QWebEnginePage* CExplorer::raiseNewWindow()
{
    if (!m_commandBrowser && !m_catchNewWindows)
        return nullptr;
    // The opened window's first navigation carries the command address; a
    // throw-away page catches it and hands it to the command browser's
    // BeforeNavigate2 (NewWindow2) or reports it (NewWindow3).
    auto* catcher = new ExplorerPage(m_page->profile(), nullptr, this);
    catcher->catchFirstNavigation();
    QPointer<CExplorer> commandBrowser = m_commandBrowser;
    connect(catcher, &ExplorerPage::addressCaught, this, [this, catcher, commandBrowser](const QByteArray& encodedUrl) {
        if (commandBrowser)
            commandBrowser->raiseBeforeNavigate2(encodedUrl);
        else
            emit newWindow3(encodedUrl);
        catcher->deleteLater();
    });
    // A window opened on no address never navigates; do not keep its page.
    QTimer::singleShot(CatcherLifetimeMs, catcher, &QObject::deleteLater);
    return catcher;
}

} // namespace kembo::client
