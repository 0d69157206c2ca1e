#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace kembo::client {

class CKemboDlg;
class MenuCommands;

/// The program's icon in the desktop's tray: tip "KEMBO", the online picture
/// (icon 160) or the offline one (159) by the network state, checked every
/// second. A left click restores a minimised main window and otherwise shows
/// or hides it (command 2003); a double click counts as one left click; a
/// right click opens the tray menu. Qt puts the
/// icon back by itself when the tray host restarts.
/// User-interface thread only; the icon goes with the object.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int NetworkWatchMs = 1000;
    static constexpr const char* Tip = "KEMBO";

    /// `networkAlive` answers whether the computer is online.
    TrayIcon(CKemboDlg& window, MenuCommands& commands, std::function<bool()> networkAlive);

    /// True while a tray host shows the icon.
    static bool trayPresent() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    /// A left-button press on the icon: restores a minimised main window,
    /// otherwise shows or hides it (command 2003). Also what the player
    /// panel's close button does.
    void leftClick();

    bool showsOnline() const { return m_online; }
    QSystemTrayIcon* icon() { return &m_icon; }

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void watchNetwork();
    void setOnline(bool online);

    CKemboDlg& m_window;
    MenuCommands& m_commands;
    std::function<bool()> m_networkAlive;
    QSystemTrayIcon m_icon;
    QTimer m_networkTimer; ///< the icon follows the network state
    QElapsedTimer m_lastPress; ///< a press soon after it is a double click's second
    bool m_online = true;
};

} // namespace kembo::client
