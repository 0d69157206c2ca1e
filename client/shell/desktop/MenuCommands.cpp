#include "shell/desktop/MenuCommands.h"

#include "shell/mainwindow/CKemboDlg.h"
#include "ui/CExplorer.h"

#include <QMenu>

namespace kembo::client {

namespace {

constexpr const char* HideText = "隐藏窗口";
constexpr const char* ShowText = "显示窗口";

// The menus wear the chrome of the windows they belong to.
constexpr const char* MenuStyle =
    "QMenu { background: #1E2A33; color: #F0F0F0; border: 1px solid #2A3944; padding: 4px 0;"
    " font-family: 'Noto Sans CJK SC'; font-size: 12px; }"
    "QMenu::item { padding: 5px 28px 5px 16px; }"
    "QMenu::item:selected { background: #2A3944; color: #FFFFFF; }"
    "QMenu::item:default { font-weight: bold; }";

} // namespace

MenuCommands::MenuCommands(CKemboDlg& window, ShellContext& context, DialogServices services)
    : QObject(&window)
    , m_window(window)
    , m_context(context)
    , m_services(std::move(services))
    , m_buttonMenu(new QMenu(&window))
    , m_trayMenu(new QMenu(&window))
{
    fill(m_buttonMenu, {{About, "关于KEMBO"},
                        {WebSite, "KEMBO网站"},
                        {ShowOrHide, HideText},
                        {Setup, "系统设置"},
                        {BufferingList, "缓冲列表"},
                        {Feedback, "意见和建议"},
                        {CheckUpdate, "检查升级"},
                        {Help, "帮助主题"},
                        {Quit, "退出KEMBO"}});
    fill(m_trayMenu, {{About, "关于KEMBO"},
                      {WebSite, "KEMBO网站"},
                      {Setup, "系统设置"},
                      {ShowOrHide, HideText},
                      {Feedback, "意见和建议"},
                      {CheckUpdate, "检查升级"},
                      {Help, "帮助主题"},
                      {Quit, "退出"}});
    for (QAction* action : m_trayMenu->actions())
    {
        if (action->data().toInt() == ShowOrHide)
            m_trayMenu->setDefaultAction(action);
    }
    connect(m_trayMenu, &QMenu::aboutToShow, this, &MenuCommands::updateTrayMenu);
    m_buttonMenu->setStyleSheet(QString::fromLatin1(MenuStyle));
    m_trayMenu->setStyleSheet(QString::fromLatin1(MenuStyle));
}

void MenuCommands::fill(QMenu* menu, std::initializer_list<std::pair<int, const char*>> items)
{
    for (const auto& [command, text] : items)
    {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command = command] { run(command); });
    }
}

void MenuCommands::updateTrayMenu()
{
    for (QAction* action : m_trayMenu->actions())
    {
        if (action->data().toInt() == ShowOrHide)
            action->setText(QString::fromUtf8(m_window.isVisible() ? HideText : ShowText));
    }
}

void MenuCommands::run(int command)
{
    switch (command)
    {
    case About:
        m_window.showAbout();
        break;
    case WebSite:
    case Feedback:
    case CheckUpdate:
    case Help:
        openPage(command);
        break;
    case ShowOrHide:
        showOrHide();
        break;
    case Setup:
        emit setupRequested();
        break;
    case BufferingList:
        emit bufferingListRequested();
        break;
    case Quit:
        m_window.requestClose();
        break;
    default:
        break;
    }
}

QUrl MenuCommands::page(int command) const
{
    // The site lives below the portal the program talks to.
    const QUrl site(QString::fromStdString(m_context.endpoints.endpoint(EndpointTable::RootUrl) + "site/"));
    switch (command)
    {
    case WebSite:
        return site;
    case Feedback:
    case CheckUpdate: // the same page as 意见和建议: no update check from here
        return site.resolved(QUrl(QStringLiteral("club")));
    case Help:
        return site.resolved(QUrl(QStringLiteral("help")));
    default:
        return {};
    }
}

void MenuCommands::openPage(int command)
{
    const QUrl address = page(command);
    if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))
        m_services.open(address);
}

void MenuCommands::showOrHide()
{
    if (m_window.isVisible() && !m_window.isMinimized())
    {
        m_window.hideToTray();
        return;
    }
    m_window.setStartHidden(false);
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // Shown again: the first category's list and the banner are fetched anew.
    m_window.selectTab(CKemboDlg::FirstTab);
    static_cast<CExplorer*>(m_window.control(CKemboDlg::BannerView))
        ->navigate(QString::fromStdString(m_context.endpoints.requestAddress(EndpointTable::PicAdUrl)));
    emit shownAgain();
}

} // namespace kembo::client
