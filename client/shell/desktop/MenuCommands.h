#pragma once

#include "ui/DialogServices.h"
#include "shell/ShellContext.h"

#include <QObject>
#include <QUrl>

class QMenu;

namespace kembo::client {

class CKemboDlg;

/// The nine commands that the main menu (button 1000) and the tray menu
/// share, and the two menus. Portal pages open in the desktop's browser, and
/// only http(s) addresses are opened at all. The buffering list window and
/// the setup dialog belong to windows above this one: they are asked for by
/// signals.
/// User-interface thread only.
class MenuCommands : public QObject
{
    Q_OBJECT
public:
    enum Command
    {
        About = 2001,
        WebSite = 2002,
        ShowOrHide = 2003,
        Setup = 2004,
        BufferingList = 2005,
        Feedback = 2006,
        CheckUpdate = 2007,
        Help = 2008,
        Quit = 2009
    };

    MenuCommands(CKemboDlg& window, ShellContext& context, DialogServices services = DialogServices::desktop());

    void run(int command);

    /// The portal's web site, club and help pages (below the site root).
    QUrl page(int command) const;

    /// The menu of button 1000 (items in the menu's order; all enabled).
    QMenu* buttonMenu() const { return m_buttonMenu; }
    /// The tray menu; item 2003 says "显示窗口" while the window is hidden.
    QMenu* trayMenu() const { return m_trayMenu; }
    /// The tray menu's texts as they stand now.
    void updateTrayMenu();

signals:
    /// The buffering list window is wanted (modal).
    void bufferingListRequested();
    /// The setup dialog is wanted (modal).
    void setupRequested();
    /// The window was shown from hiding (the player panel's text
    /// advertisement loads again).
    void shownAgain();

private:
    void showOrHide();
    void openPage(int command);
    void fill(QMenu* menu, std::initializer_list<std::pair<int, const char*>> items);

    CKemboDlg& m_window;
    ShellContext& m_context;
    DialogServices m_services;
    QMenu* m_buttonMenu;
    QMenu* m_trayMenu;
};

} // namespace kembo::client
