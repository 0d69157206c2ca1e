#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include <vector>

/// A web page whose new windows never load anything: each window a page
/// opens becomes a catcher page that records the address it is sent to and
/// refuses it, as the program's hidden command browser does.
class CommandCatchingPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit CommandCatchingPage(QObject* parent = nullptr);

    /// The addresses of the windows opened so far, in order.
    const std::vector<QUrl>& commands() const { return m_commands; }
    void clearCommands() { m_commands.clear(); }

    /// Messages the page wrote to its console.
    const QStringList& console() const { return m_console; }

signals:
    void commandCaught(const QUrl& url);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

private:
    std::vector<QUrl> m_commands;
    QStringList m_console;
};
