#include "shell/mainwindow/CKemboDlg.h"

#include "browse/CommandUrl.h"
#include "codec/Codec.h"
#include "service/ApplicationProfile.h"
#include "service/DebugTrace.h"
#include "shell/mainwindow/CAboutDlg.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/ControlTable.h"
#include "ui/PageMenuCloser.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

/// The main window's controls as they sit after layout. Sizes are the
/// pictures' own; the ones given here show only while a picture is missing.
const ControlSpec MainControls[] = {
    {CKemboDlg::MenuButton, Kind::Button, {8, 5, 24, 18}, {132, 0, 0, 207}, "系统菜单", "系统菜单"},
    {CKemboDlg::MinimiseButton, Kind::Button, {412, 7, 16, 16}, {134, 134, 134, 242}, "_", "最小化"},
    {CKemboDlg::CloseButton, Kind::Button, {429, 7, 16, 16}, {136, 136, 136, 217}, "X", "关闭"},
    {CKemboDlg::PanelToggle, Kind::Button, {437, 327, 9, 64}, {261, 0, 0, 262}, CKemboDlg::HideRightPart, ""},
    {CKemboDlg::SearchBox, Kind::Edit, {180, 107, 171, 20}, {}, "", ""},
    {CKemboDlg::SearchButton, Kind::Button, {363, 96, 56, 28}, {139, 236, 139, 237}, "搜索", "搜索"},
    {CKemboDlg::MessagesButton, Kind::Button, {30, 117, 26, 26}, {151, 151, 151, 241}, "站内信息", "站内信息"},
    {CKemboDlg::DownloadListButton, Kind::Button, {59, 117, 26, 26}, {152, 152, 152, 210}, "下载列表", "下载列表"},
    {CKemboDlg::FavouritesButton, Kind::Button, {88, 117, 26, 26}, {153, 153, 153, 229}, "收藏夹", "收藏夹"},
    {CKemboDlg::UserLink, Kind::Link, {29, 98, 28, 16}, {205, 0, 0, 0}, "游客", "游客"},
    {CKemboDlg::LoginLink, Kind::Link, {57, 98, 64, 16}, {172, 0, 0, 0}, "登录/注册", ""},
    {1101, Kind::Caption, {134, 39, 52, 26}, {149, 150, 0, 212}, "综合", ""},
    {1102, Kind::Caption, {188, 39, 52, 26}, {149, 150, 0, 212}, "新闻", ""},
    {1103, Kind::Caption, {242, 39, 52, 26}, {149, 150, 0, 212}, "学习", ""},
    {1104, Kind::Caption, {296, 39, 52, 26}, {149, 150, 0, 212}, "展播", ""},
    {1105, Kind::Caption, {350, 39, 52, 26}, {149, 150, 0, 212}, "我的KM", ""},
    {CKemboDlg::CategoryTitle, Kind::Button, {125, 150, 298, 26}, {294, 0, 0, 0}, "综合", ""},
    // The paging pictures carry their captions; their numbers are the skin's.
    {1120, Kind::Button, {226, 610, 46, 20}, {400, 401, 402, 403, 404}, "首页", ""},
    {1121, Kind::Button, {274, 610, 46, 20}, {405, 406, 407, 408, 409}, "上一页", ""},
    {1122, Kind::Button, {322, 610, 46, 20}, {410, 411, 412, 413, 414}, "下一页", ""},
    {1123, Kind::Button, {371, 610, 46, 20}, {415, 416, 417, 418, 419}, "尾页", ""},
    {CKemboDlg::PageWord, Kind::Static, {132, 610, 13, 20}, {}, "第", ""},
    {CKemboDlg::PageLabel, Kind::Static, {145, 610, 46, 20}, {}, "1/1", ""},
    {CKemboDlg::PageOf, Kind::Static, {193, 610, 16, 20}, {}, "页", ""},
    {CKemboDlg::ListView, Kind::Browser, {124, 181, 300, 425}, {}, "", ""},
    {CKemboDlg::BannerView, Kind::Browser, {20, 634, 403, 82}, {}, "", ""},
    {CKemboDlg::CommandBrowser, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

constexpr QRect TitleStrip(0, 0, 446, 21);
constexpr int PlayerPanelWidth = CKemboDlg::FullWidth - CKemboDlg::NarrowWidth;
constexpr QPoint CategoryPanelAt(21, 182);
constexpr QSize CategoryPanelSize(97, 447);

QRect screenWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, CKemboDlg::FullWidth, 768);
}

} // namespace

CKemboDlg::CKemboDlg(ShellContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_context(context)
    , m_skin(new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0x1E, 0x2A, 0x33),
                              SkinnedFrame::Fill::Tiled))
{
    setWindowTitle(QStringLiteral("KEMBO"));
    setWindowIcon(QIcon(QStringLiteral(":/bitmaps/icon-48.png")));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The buttons are pictures: their tips say what they do, also while
    // another program is in front.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    buildSystemMenu();
    warnAboutNarrowScreen();
    placeControls();
    styleStatics();
    connectButtons();
    placeWindow();
    m_listMenus = new PageMenuCloser(listView(), this);
    qApp->installEventFilter(this);
    selectTab(FirstTab);
    showGuestLook();
}

CKemboDlg::~CKemboDlg()
{
    qApp->removeEventFilter(this);
}

void CKemboDlg::placeControls()
{
    m_controls = ControlTable::place(this, MainControls);
    control(CommandBrowser)->hide();
    control(MinimiseButton)->hide();
    control(CloseButton)->hide();
    listView()->setCommandBrowser(static_cast<CExplorer*>(control(CommandBrowser)));
    listView()->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    auto* banner = static_cast<CExplorer*>(control(BannerView));
    banner->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    banner->navigate(QString::fromStdString(m_context.endpoints.requestAddress(EndpointTable::PicAdUrl)));
    QFont searchFont = ControlTable::captionFont();
    searchFont.setPixelSize(14);
    auto* searchBox = static_cast<QLineEdit*>(control(SearchBox));
    searchBox->setFont(searchFont);
    // The well around the box is part of the background picture.
    searchBox->setFrame(false);
    searchBox->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #1C252C; }"));

    // The player panel and the category panel are windows of their own that
    // take these places.
    m_playerPanelArea = new QWidget(this);
    m_playerPanelArea->setObjectName(QStringLiteral("playerPanelArea"));
    m_playerPanelArea->setGeometry(m_skin->sizeOr({NarrowWidth, WindowHeight}).width(), 0, PlayerPanelWidth,
                                   WindowHeight);
    m_playerPanelArea->setAttribute(Qt::WA_StyledBackground);
    m_playerPanelArea->setStyleSheet(QStringLiteral(
        "#playerPanelArea { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2A3944, stop:1 #1E2A33); }"));
    auto* emptyPanel = new QLabel(QStringLiteral("▶\n在左侧列表中选择视频播放"), m_playerPanelArea);
    emptyPanel->setAlignment(Qt::AlignCenter);
    emptyPanel->setFont(ControlTable::captionFont());
    emptyPanel->setStyleSheet(QStringLiteral("color: #5B6B75; background: transparent;"));
    emptyPanel->setGeometry(m_playerPanelArea->rect());
    m_categoryPanelArea = new QWidget(this);
    m_categoryPanelArea->setGeometry(QRect(CategoryPanelAt, CategoryPanelSize));
    m_categoryPanelArea->lower();
}

void CKemboDlg::styleStatics()
{
    const QString transparent = QStringLiteral("color: #1C252C; background: transparent;");
    for (int id : {PageWord, PageOf})
        static_cast<QLabel*>(control(id))->setStyleSheet(transparent);
    auto* pageLabel = static_cast<QLabel*>(control(PageLabel));
    pageLabel->setAlignment(Qt::AlignCenter);
    pageLabel->setStyleSheet(QStringLiteral("color: rgb(255, 0, 153); background: rgb(203, 219, 225);"));
    for (int id : {PageWord, PageLabel, PageOf})
        control(id)->setFont(ControlTable::captionFont());
}

void CKemboDlg::buildSystemMenu()
{
    m_systemMenu = new QMenu(this);
    m_systemMenu->addAction(QStringLiteral("关于 Kembo(&A)..."), this, &CKemboDlg::showAbout);
    m_systemMenu->addAction(QStringLiteral("最小化(&N)"), this, &QWidget::showMinimized);
    m_systemMenu->addAction(QStringLiteral("最大化(&X)"), this, &QWidget::showNormal);
    m_systemMenu->addSeparator();
    m_systemMenu->addAction(QStringLiteral("关闭(&C)"), this, &CKemboDlg::requestClose);
    auto* systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(systemMenuKey, &QShortcut::activated, this,
            [this] { m_systemMenu->popup(mapToGlobal(TitleStrip.bottomLeft())); });
}

void CKemboDlg::connectButtons()
{
    const auto onClick = [this](int id, auto handler) {
        connect(button(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(PanelToggle, &CKemboDlg::togglePanel);
    onClick(MinimiseButton, &QWidget::showMinimized);
    onClick(CloseButton, &CKemboDlg::hideToTray);
    onClick(MenuButton, &CKemboDlg::openMainMenu);
    for (int id = FirstTab; id <= LastTab; ++id)
        connect(button(id), &QAbstractButton::clicked, this, [this, id] { selectTab(id); });
    connect(static_cast<QLineEdit*>(control(SearchBox)), &QLineEdit::returnPressed, button(SearchButton),
            &QAbstractButton::click);
    connect(static_cast<CExplorer*>(control(CommandBrowser)), &CExplorer::beforeNavigate2, this,
            &CKemboDlg::captureCommand);
    m_account = new AccountArea(m_context, this, button(UserLink), button(LoginLink), button(MessagesButton));
    connect(m_account, &AccountArea::loginRequested, this, &CKemboDlg::loginRequested);
    connect(m_account, &AccountArea::userDetailsRequested, this, &CKemboDlg::userDetailsRequested);
    connect(m_account, &AccountArea::messagesRequested, this, &CKemboDlg::messagesRequested);
}

void CKemboDlg::placeWindow()
{
    const QSize background = m_skin->sizeOr({NarrowWidth, WindowHeight});
    const int height = background.height();
    const QRect area = screenWorkArea();
    const int combined = background.width() + PlayerPanelWidth;
    setFixedSize(FullWidth, height);
    move(area.x() + std::max(0, (area.width() - combined) / 2), area.y() + std::max(0, (area.height() - height) / 2));
    // On a screen exactly as wide as the window there is nowhere to move it.
    m_skin->setDragStrip(area.width() == FullWidth ? QRect() : TitleStrip);
}

void CKemboDlg::warnAboutNarrowScreen()
{
    if (screenWorkArea().width() >= FullWidth)
        return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                                QString::fromUtf8(NarrowScreenText), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CMorlenBitmapButton* CKemboDlg::button(int id) const
{
    return qobject_cast<CMorlenBitmapButton*>(control(id));
}

CExplorer* CKemboDlg::listView() const
{
    return static_cast<CExplorer*>(control(ListView));
}

void CKemboDlg::runModal()
{
    QEventLoop loop;
    connect(this, &CKemboDlg::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void CKemboDlg::setVisible(bool visible)
{
    // An "autostart" start stays in the tray through the first show.
    if (visible && m_startHidden)
        return;
    QWidget::setVisible(visible);
}

void CKemboDlg::showFromHiding()
{
    m_startHidden = false;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CKemboDlg::bringForward()
{
    if (isMinimized())
        showNormal();
    if (isVisible())
    {
        raise();
        activateWindow();
    }
}

void CKemboDlg::playAndShow(const QString& link, bool direct)
{
    emit playRequested(link, direct);
    showFromHiding();
}

bool CKemboDlg::isNarrow() const
{
    return m_width == Width::Narrow;
}

void CKemboDlg::togglePanel()
{
    CMorlenBitmapButton* toggle = button(PanelToggle);
    const bool toNarrow = !isNarrow();
    m_width = toNarrow ? Width::Narrow : Width::Full;
    toggle->setText(QString::fromLatin1(toNarrow ? ShowRightPart : HideRightPart));
    if (toNarrow)
        toggle->setBitmaps(133, 0, 0, 240);
    else
        toggle->setBitmaps(261, 0, 0, 262);
    setFixedSize(toNarrow ? NarrowWidth : FullWidth, WindowHeight);
    control(MinimiseButton)->setVisible(toNarrow);
    control(CloseButton)->setVisible(toNarrow);
}

void CKemboDlg::selectTab(int id)
{
    for (int tab = FirstTab; tab <= LastTab; ++tab)
    {
        if (tab == id)
            button(tab)->setBitmaps(150, 150, 0, 150);
        else
            button(tab)->setBitmaps(149, 150, 0, 212);
    }
    emit tabSelected(id);
}

void CKemboDlg::captureCommand(const QByteArray& encodedUrl, bool* cancel)
{
    *cancel = true;
    m_commandUrl = QString::fromStdString(CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi()));
    DebugTrace::write("打开新窗口：" + m_commandUrl.toStdString() + "\r\n");
    emit pageCommand(m_commandUrl);
}

bool CKemboDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The window's one accelerator: F8 works like the login link, wherever
    // the focus is inside the window.
    if (event->type() == QEvent::KeyPress)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget && widget->window() == this && key->key() == Qt::Key_F8 && key->modifiers() == Qt::NoModifier)
        {
            m_account->onLoginLink();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CKemboDlg::openMainMenu()
{
    QWidget* menuButton = control(MenuButton);
    if (m_mainMenu)
    {
        m_mainMenu->exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("关于KEMBO"), this, &CKemboDlg::showAbout);
    menu.addAction(QStringLiteral("隐藏窗口"), this, &CKemboDlg::hideToTray);
    menu.addAction(QStringLiteral("缓冲列表"), this, &CKemboDlg::bufferingListRequested);
    menu.addAction(QStringLiteral("退出KEMBO"), this, &CKemboDlg::requestClose);
    menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
}

void CKemboDlg::showAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CKemboDlg::hideToTray()
{
    if (m_trayPresent && !m_trayPresent())
    {
        showMinimized();
        return;
    }
    hide();
}

void CKemboDlg::mousePressEvent(QMouseEvent* event)
{
    // The frame drags by the title strip; its right button is the system menu.
    if (event->button() == Qt::RightButton && TitleStrip.contains(event->position().toPoint()))
        m_systemMenu->popup(event->globalPosition().toPoint());
}

void CKemboDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter, Escape and the rest never close the window or move the focus.
    event->accept();
}

bool CKemboDlg::focusNextPrevChild(bool)
{
    return false;
}

void CKemboDlg::closeEvent(QCloseEvent* event)
{
    if (m_closed)
        return;
    event->ignore();
    requestClose();
}

void CKemboDlg::requestClose()
{
    if (m_closed)
        return;
    if (ApplicationProfile::closeAnyhow() == 0 && m_confirmQuit && !m_confirmQuit())
        return;
    quit();
}

void CKemboDlg::quit()
{
    if (m_closed)
        return;
    m_closed = true;
    // The tray icon goes before the window, so nothing of the program stays
    // on the screen to be clicked while it shuts down.
    emit closing();
    QWidget::setVisible(false);
    m_account->stop();
    emit finished();
}

} // namespace kembo::client
