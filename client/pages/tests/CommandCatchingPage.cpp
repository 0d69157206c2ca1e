#include "CommandCatchingPage.h"

namespace {

/// The new window: hands its first navigation to the owner and cancels it.
class CatcherPage : public QWebEnginePage
{
public:
    CatcherPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> caught, QObject* parent)
        : QWebEnginePage(profile, parent), m_caught(std::move(caught))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            m_caught(url);
        return false;
    }

private:
    std::function<void(const QUrl&)> m_caught;
};

} // namespace

CommandCatchingPage::CommandCatchingPage(QObject* parent) : QWebEnginePage(parent)
{
}

QWebEnginePage* CommandCatchingPage::createWindow(WebWindowType)
{
    return new CatcherPage(profile(), [this](const QUrl& url) {
        m_commands.push_back(url);
        emit commandCaught(url);
    }, this);
}

void CommandCatchingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                                   int line, const QString& source)
{
    m_console << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
}
