#pragma once

#include "browse/DisplayLayout.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace kembo::client {

/// The player panel's commands, each one QAction: the four menus under the
/// panel's menu buttons hold them, the skinned buttons that do the same
/// (play/pause, stop, full screen, the display mode, stay-on-top) trigger
/// them, and so does the display-mode hot key; a command therefore runs once
/// whichever way it is asked for. What a command does is given with
/// `onCommand`; the captions of the mode and stay-on-top items follow the
/// state they are told.
///
/// `controls` is the panel's control table (ids of CDlgRightPart); it and
/// `panel`, the menus' parent, outlive this object. User-interface thread
/// only.
class PanelMenus : public QObject
{
    Q_OBJECT
public:
    PanelMenus(const QHash<int, QWidget*>& controls, QWidget* panel);

    /// The command's action (CDlgRightPart::Command); null for another id.
    QAction* action(int command) const { return m_actions.value(command); }
    /// The menu under a menu button (CDlgRightPart::FileMenu..ServiceMenu).
    QMenu* menu(int menuButton) const { return m_menus.value(menuButton); }
    /// What `command` does, however it is triggered.
    void onCommand(int command, std::function<void()> run);
    /// Runs `command` as its menu item would.
    void run(int command);

    void showMode(DisplayLayout::Mode mode);
    void showTopmost(bool topmost);

private:
    void openMenu(int menuButton);

    const QHash<int, QWidget*>& m_controls;
    QHash<int, QAction*> m_actions;
    QHash<int, QMenu*> m_menus;
};

} // namespace kembo::client
