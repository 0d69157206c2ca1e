#include "shell/desktop/TrayIcon.h"

#include "shell/mainwindow/CKemboDlg.h"
#include "shell/desktop/MenuCommands.h"

#include <QGuiApplication>
#include <QIcon>
#include <QStyleHints>
#include <QMenu>

namespace kembo::client {

namespace {

QIcon pictureOf(bool online)
{
    return QIcon(online ? QStringLiteral(":/icons/160.png") : QStringLiteral(":/icons/159.png"));
}

} // namespace

TrayIcon::TrayIcon(CKemboDlg& window, MenuCommands& commands, std::function<bool()> networkAlive)
    : QObject(&window)
    , m_window(window)
    , m_commands(commands)
    , m_networkAlive(std::move(networkAlive))
{
    // Online until the first tick says otherwise.
    m_icon.setIcon(pictureOf(true));
    m_icon.setToolTip(QString::fromLatin1(Tip));
    m_icon.setContextMenu(commands.trayMenu());
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(&m_networkTimer, &QTimer::timeout, this, &TrayIcon::watchNetwork);
    m_networkTimer.start(NetworkWatchMs);
    m_icon.show();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The menu comes over the window it belongs to.
    if (reason == QSystemTrayIcon::Context && m_window.isVisible())
    {
        m_window.raise();
        m_window.activateWindow();
        return;
    }
    // A double click arrives as two presses (Trigger) and a DoubleClick; only
    // its first press acts, or the window would hide and show again at once.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    const bool secondPressOfADoubleClick =
        m_lastPress.isValid() && m_lastPress.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    m_lastPress.start();
    if (!secondPressOfADoubleClick)
        leftClick();
}

void TrayIcon::leftClick()
{
    if (m_window.isMinimized())
    {
        m_window.showNormal();
        m_window.raise();
        m_window.activateWindow();
        return;
    }
    m_commands.run(MenuCommands::ShowOrHide);
}

void TrayIcon::watchNetwork()
{
    setOnline(m_networkAlive());
}

void TrayIcon::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    m_icon.setIcon(pictureOf(online));
}

} // namespace kembo::client
