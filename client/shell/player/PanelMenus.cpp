#include "shell/player/PanelMenus.h"

#include "shell/player/CDlgRightPart.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace kembo::client {

namespace {

/// The menus' items in order; a null caption is a separator.
const struct
{
    int menu;
    int command;
    const char* caption;
} MenuItems[] = {
    {CDlgRightPart::FileMenu, CDlgRightPart::OpenFile, "打开文件(&O)"},
    {CDlgRightPart::FileMenu, CDlgRightPart::OpenAddress, "打开网址(&U)"},
    {CDlgRightPart::FileMenu, 0, nullptr},
    {CDlgRightPart::FileMenu, CDlgRightPart::Quit, "退出（&X）"},
    {CDlgRightPart::PlayMenu, CDlgRightPart::PlayPauseCommand, "播放/暂停"},
    {CDlgRightPart::PlayMenu, CDlgRightPart::StopCommand, "停    止"},
    {CDlgRightPart::PlayMenu, 0, nullptr},
    {CDlgRightPart::PlayMenu, CDlgRightPart::VolumeUp, "增大音量"},
    {CDlgRightPart::PlayMenu, CDlgRightPart::VolumeDown, "减小音量"},
    {CDlgRightPart::ViewMenu, CDlgRightPart::FullScreenCommand, "全屏模式"},
    {CDlgRightPart::ViewMenu, CDlgRightPart::SwitchMode, "精简模式"},
    {CDlgRightPart::ViewMenu, 0, nullptr},
    {CDlgRightPart::ViewMenu, CDlgRightPart::Topmost, "总在最前端"},
    {CDlgRightPart::ServiceMenu, CDlgRightPart::Portal, "KEMBO网站"},
    {CDlgRightPart::ServiceMenu, CDlgRightPart::Help, "帮助中心"},
    {CDlgRightPart::ServiceMenu, 0, nullptr},
    {CDlgRightPart::ServiceMenu, CDlgRightPart::About, "关于KEMBO"},
};

/// The skinned buttons that do what a menu item does.
const struct
{
    int button;
    int command;
} ButtonCommands[] = {
    {CDlgRightPart::PlayPause, CDlgRightPart::PlayPauseCommand},
    {CDlgRightPart::StopButton, CDlgRightPart::StopCommand},
    {CDlgRightPart::FullScreenButton, CDlgRightPart::FullScreenCommand},
    {CDlgRightPart::ModeButton, CDlgRightPart::SwitchMode},
    {CDlgRightPart::TopmostButton, CDlgRightPart::Topmost},
};

} // namespace

PanelMenus::PanelMenus(const QHash<int, QWidget*>& controls, QWidget* panel)
    : QObject(panel)
    , m_controls(controls)
{
    for (const auto& item : MenuItems)
    {
        QMenu*& menu = m_menus[item.menu];
        if (!menu)
            menu = new QMenu(panel);
        if (!item.caption)
        {
            menu->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromUtf8(item.caption), this);
        menu->addAction(action);
        m_actions.insert(item.command, action);
    }
    action(CDlgRightPart::Topmost)->setCheckable(true);
    for (auto menu = m_menus.cbegin(); menu != m_menus.cend(); ++menu)
    {
        connect(static_cast<QAbstractButton*>(m_controls.value(menu.key())), &QAbstractButton::clicked, this,
                [this, id = menu.key()] { openMenu(id); });
    }
    for (const auto& shared : ButtonCommands)
    {
        connect(static_cast<QAbstractButton*>(m_controls.value(shared.button)), &QAbstractButton::clicked,
                action(shared.command), &QAction::trigger);
    }
}

void PanelMenus::onCommand(int command, std::function<void()> run)
{
    connect(action(command), &QAction::triggered, this, [run = std::move(run)] { run(); });
}

void PanelMenus::run(int command)
{
    if (QAction* item = action(command))
        item->trigger();
}

void PanelMenus::openMenu(int menuButton)
{
    QWidget* under = m_controls.value(menuButton);
    menu(menuButton)->exec(under->mapToGlobal(QPoint(3, under->height() - 3)));
}

void PanelMenus::showMode(DisplayLayout::Mode mode)
{
    action(CDlgRightPart::SwitchMode)
        ->setText(mode == DisplayLayout::Mode::Complete ? QStringLiteral("精简模式") : QStringLiteral("完整模式"));
}

void PanelMenus::showTopmost(bool topmost)
{
    action(CDlgRightPart::Topmost)->setChecked(topmost);
}

} // namespace kembo::client
