#include "shell/desktop/DesktopPresence.h"

#include "service/WebFetch.h"
#include "shell/desktop/CDlgTodayFocus.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/desktop/GlobalHotKeys.h"
#include "shell/desktop/MenuCommands.h"
#include "shell/desktop/TrayIcon.h"

#include <QDebug>

namespace kembo::client {

DesktopPresence::DesktopPresence(CKemboDlg& window, ShellContext& context)
    : QObject(&window)
    , m_window(window)
    , m_context(context)
    , m_hotKeys(std::make_unique<GlobalHotKeys>())
    , m_commands(new MenuCommands(window, context))
    , m_tray(new TrayIcon(window, *m_commands, &WebFetch::networkAlive))
    , m_focus(std::make_unique<CDlgTodayFocus>(window, context,
                                               [this] { m_commands->run(MenuCommands::ShowOrHide); }))
{
    window.setMainMenu(m_commands->buttonMenu());
    window.setTrayPresent(&TrayIcon::trayPresent);
    if (!TrayIcon::trayPresent())
        waitForTray();
    // "缓冲列表" of both menus opens the window the main window's dialogs own.
    connect(m_commands, &MenuCommands::bufferingListRequested, &window, &CKemboDlg::bufferingListRequested);
    connect(m_hotKeys.get(), &GlobalHotKeys::activated, this, &DesktopPresence::onHotKey);
    registerHotKeys();
    m_focus->fetch();
    if (context.settings.tipTodayFocus)
        m_focus->arm();
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::waitForTray()
{
    if (!m_window.isStartHidden())
    {
        qWarning().noquote() << NoTrayText;
        return;
    }
    m_trayWaitClock.start();
    m_trayWait.setInterval(TrayLookEveryMs);
    connect(&m_trayWait, &QTimer::timeout, this, [this] {
        if (TrayIcon::trayPresent() || !m_window.isStartHidden())
        {
            m_trayWait.stop();
            return;
        }
        if (m_trayWaitClock.elapsed() < TrayWaitMs)
            return;
        m_trayWait.stop();
        qWarning().noquote() << NoTrayText;
        m_window.showFromHiding();
    });
    m_trayWait.start();
}

void DesktopPresence::registerHotKeys()
{
    const ClientSettings& settings = m_context.settings;
    // A key another program holds is refused without a word.
    if (settings.useHotKeyDisplay)
        m_hotKeys->registerHotKey(DisplayHotKey, settings.displayHotKeyModifier, settings.displayHotKeyVirtual);
    if (settings.useHotKeyMode)
        m_hotKeys->registerHotKey(ModeHotKey, settings.modeHotKeyModifier, settings.modeHotKeyVirtual);
}

void DesktopPresence::onHotKey(int id)
{
    if (id == DisplayHotKey)
        m_commands->run(MenuCommands::ShowOrHide);
    else if (id == ModeHotKey)
        emit displayModeSwitchRequested();
}

} // namespace kembo::client
