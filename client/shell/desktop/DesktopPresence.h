#pragma once

#include "shell/ShellContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace kembo::client {

class CDlgTodayFocus;
class CKemboDlg;
class GlobalHotKeys;
class MenuCommands;
class TrayIcon;

/// What the main window has outside itself: the tray icon, the two global
/// hot keys (1125 shows or hides the window, 1126 switches the player
/// panel's display mode), the menus of button 1000 and of the tray, and
/// today's focus popup. Built beside the main window before it first shows.
///
/// Without a tray host the window must stay reachable: that is said once in
/// the log and the close box minimises instead of hiding. A start-hidden
/// start (at logon the tray host may come up after Kembo) waits up to
/// TrayWaitMs for a tray, then shows the window.
/// User-interface thread only.
class DesktopPresence : public QObject
{
    Q_OBJECT
public:
    static constexpr int DisplayHotKey = 1125;
    static constexpr int ModeHotKey = 1126;
    static constexpr const char* NoTrayText = "桌面没有系统托盘：Kembo 的窗口不隐藏到托盘。";
    static constexpr int TrayWaitMs = 5000;
    static constexpr int TrayLookEveryMs = 250;

    DesktopPresence(CKemboDlg& window, ShellContext& context);
    ~DesktopPresence() override;

    MenuCommands& commands() { return *m_commands; }
    GlobalHotKeys& hotKeys() { return *m_hotKeys; }
    TrayIcon& trayIcon() { return *m_tray; }
    CDlgTodayFocus& focusPopup() { return *m_focus; }

signals:
    /// The player panel is to switch between its compact and full mode.
    void displayModeSwitchRequested();

private:
    void registerHotKeys();
    void onHotKey(int id);
    void waitForTray();

    CKemboDlg& m_window;
    ShellContext& m_context;
    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    MenuCommands* m_commands;
    TrayIcon* m_tray;
    std::unique_ptr<CDlgTodayFocus> m_focus;
    QTimer m_trayWait; ///< looks for a tray host while a start-hidden start waits
    QElapsedTimer m_trayWaitClock;
};

} // namespace kembo::client
