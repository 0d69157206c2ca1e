#include "shell/account/CDlgFriendManagement.h"

#include "browse/ListDocuments.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/account/CDlgUserInfo.h"
#include "ui/CommandCatcher.h"
#include "browse/ListAddress.h"
#include "shell/PortalCall.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"

#include <QLabel>
#include <QLineEdit>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec FriendControls[] = {
    {CDlgFriendManagement::OwnFriends, Kind::Caption, {12, 38, 72, 21}, {193, 290, 290, 291}, "我的好友", ""},
    {CDlgFriendManagement::AllUsers, Kind::Caption, {90, 38, 72, 21}, {193, 290, 290, 291}, "全部用户", ""},
    {CDlgFriendManagement::OnlineUsers, Kind::Caption, {168, 38, 72, 21}, {193, 290, 290, 291}, "在线用户", ""},
    {CDlgFriendManagement::NicknameEdit, Kind::Edit, {12, 66, 290, 24}, {}, "", ""},
    {CDlgFriendManagement::Search, Kind::Caption, {308, 67, 40, 21}, {195, 288, 288, 289}, "查找", ""},
    {CDlgFriendManagement::ListBrowser, Kind::Browser, {12, 98, 336, 326}, {}, "", ""},
    {CDlgFriendManagement::PageLabel, Kind::Static, {12, 432, 120, 20}, {}, "1/1 ", ""},
    {CDlgFriendManagement::FirstPage, Kind::Button, {160, 432, 46, 20}, {400, 401, 402, 403, 404}, "首页", ""},
    {CDlgFriendManagement::PreviousPage, Kind::Button, {208, 432, 46, 20}, {405, 406, 407, 408, 409}, "上一页", ""},
    {CDlgFriendManagement::NextPage, Kind::Button, {256, 432, 46, 20}, {410, 411, 412, 413, 414}, "下一页", ""},
    {CDlgFriendManagement::LastPage, Kind::Button, {304, 432, 46, 20}, {415, 416, 417, 418, 419}, "尾页", ""},
    {CDlgFriendManagement::CommandBrowser, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

} // namespace

CDlgFriendManagement::CDlgFriendManagement(ShellContext& context, QWidget* parent)
    : AccountDialog(QStringLiteral("我的好友"), QSize(360, 464), 20, parent), m_context(context)
{
    placeControls(FriendControls);
    control(CommandBrowser)->hide();
    browser(ListBrowser)->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    static_cast<QLineEdit*>(control(NicknameEdit))->setText(QString::fromUtf8(FriendDirectory::SearchInitialText));
    static_cast<QLabel*>(control(PageLabel))->setStyleSheet(QStringLiteral("color: #5B6B75;"));
    CommandCatcher::attach(this, browser(ListBrowser), browser(CommandBrowser),
                           [this](const std::string& url) { pageCommand(url); });
    onClick(OwnFriends, [this] { showList(FriendDirectory::List::OwnFriends, m_context.identity.kmid); });
    onClick(AllUsers, [this] { showList(FriendDirectory::List::AllUsers, {}); });
    onClick(OnlineUsers, [this] { showList(FriendDirectory::List::OnlineUsers, {}); });
    onClick(Search, [this] {
        const std::string typed = static_cast<QLineEdit*>(control(NicknameEdit))->text().toStdString();
        if (!typed.empty())
            showList(FriendDirectory::List::Search, typed);
    });
    connect(static_cast<QLineEdit*>(control(NicknameEdit)), &QLineEdit::returnPressed, button(Search),
            &QAbstractButton::click);
    onClick(FirstPage, [this] { turn(PagingState::Button::First); });
    onClick(PreviousPage, [this] { turn(PagingState::Button::Previous); });
    onClick(NextPage, [this] { turn(PagingState::Button::Next); });
    onClick(LastPage, [this] { turn(PagingState::Button::Last); });
    showList(FriendDirectory::List::OwnFriends, m_context.identity.kmid);
}

void CDlgFriendManagement::showList(FriendDirectory::List list, const std::string& value)
{
    m_request = FriendDirectory(m_context.endpoints, m_context.programFolder).listAddress(list, value);
    m_paging.startList(false);
    load(m_request);
}

void CDlgFriendManagement::turn(PagingState::Button button)
{
    if (!m_paging.turn(button))
        return;
    m_request = ListAddress::withPage(m_request, m_paging.currentPage());
    load(m_request);
}

void CDlgFriendManagement::load(const std::string& address)
{
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, address] {
            return FriendDirectory(endpoints, folder).fetchList(address);
        },
        [this](int pageTotal) {
            ++m_loadsFinished;
            // A failed fetch keeps the old list and its page total.
            if (pageTotal > 0)
                m_paging.setPageCount(pageTotal);
            static_cast<QLabel*>(control(PageLabel))->setText(QString::fromStdString(m_paging.label()));
            browser(ListBrowser)->navigate(QString::fromStdString(m_context.programFolder + FriendDirectory::FriendPage));
            emit listShown(m_paging.pageCount());
        });
}

void CDlgFriendManagement::friendAction(bool add, const std::string& friendKmid)
{
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, own = m_context.identity.kmid, add,
         friendKmid] {
            const FriendDirectory directory(endpoints, folder);
            return add ? directory.addFriend(own, friendKmid) : directory.deleteFriend(own, friendKmid);
        },
        [this, add](std::string answer) {
            ++m_actionsFinished;
            message(this, QString::fromStdString(answer), applicationTitle());
            if (!add)
                showList(FriendDirectory::List::OwnFriends, m_context.identity.kmid);
        });
}

void CDlgFriendManagement::pageCommand(const std::string& url)
{
    const std::string action = ListDocuments::urlParameter(url, "action");
    if (action == "删除好友" || action == "加为好友") {
        friendAction(action == "加为好友", ListDocuments::urlParameter(url, "addederid"));
    } else if (action == "发送短信") {
        CDlgSendMessage send(m_context, QString::fromStdString(ListDocuments::urlParameter(url, "receiverid")),
                             QString::fromStdString(ListDocuments::urlParameter(url, "nikename")), this);
        send.exec();
    } else if (action == "查看资料") {
        CDlgUserInfo details(m_context, QString::fromStdString(ListDocuments::urlParameter(url, "id")), false, this);
        details.exec();
    }
}

} // namespace kembo::client
