#include "shell/account/AccountWindows.h"

#include "service/Account.h"
#include "shell/mainwindow/BrowseViews.h"
#include "shell/account/CDlgFriendManagement.h"
#include "shell/account/CDlgLogin.h"
#include "shell/account/CDlgMessageManagement.h"
#include "shell/account/CDlgRecommendToFriend.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/account/CDlgSubscribeSetup.h"
#include "shell/account/CDlgUserInfo.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/player/CommentPanel.h"
#include "shell/PortalCall.h"
#include "ui/CMorlenBitmapButton.h"

namespace kembo::client {

AccountWindows::AccountWindows(CKemboDlg& window, BrowseViews& views, ShellContext& context)
    : QObject(&window), m_window(window), m_context(context)
{
    connect(&window, &CKemboDlg::loginRequested, this, &AccountWindows::openLogin);
    connect(&window, &CKemboDlg::userDetailsRequested, this, &AccountWindows::openUserDetails);
    connect(&window, &CKemboDlg::messagesRequested, this, &AccountWindows::openMessages);
    connect(&views, &BrowseViews::friendsRequested, this, &AccountWindows::openFriends);
    connect(&views, &BrowseViews::subscriptionSettingsRequested, this, &AccountWindows::openSubscriptionSettings);
}

void AccountWindows::showIdentity()
{
    if (m_context.identity.isGuest())
        m_window.showGuestLook();
    else
        m_window.showLoggedInLook();
}

void AccountWindows::startAutoLogin()
{
    if (m_context.settings.autoLogin == 0)
        return;
    struct Result
    {
        bool loggedIn;
        LoginIdentity identity;
    };
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, settings = m_context.settings, identity = m_context.identity,
         folder = m_context.programFolder]() mutable {
            const bool loggedIn = Account(endpoints, identity, settings, folder).autoLogin();
            return Result{loggedIn, identity};
        },
        [this, generation = m_context.identityGeneration](Result result) {
            if (m_context.identityGeneration != generation)
            {
                emit autoLoginFinished(false);
                return;
            }
            m_context.identity = result.identity;
            showIdentity();
            emit autoLoginFinished(result.loggedIn);
        });
}

void AccountWindows::openLogin(bool loginRequired)
{
    CDlgLogin login(m_context, loginRequired, &m_window);
    login.exec();
    showIdentity();
}

void AccountWindows::openUserDetails(const QString& kmid)
{
    CDlgUserInfo details(m_context, kmid, true, &m_window);
    connect(&details, &CDlgUserInfo::friendsRequested, this, &AccountWindows::openFriends);
    connect(&details, &CDlgUserInfo::messagesRequested, m_window.button(CKemboDlg::MessagesButton),
            &QAbstractButton::click);
    details.exec();
}

void AccountWindows::answerComments(CommentPanel& comments)
{
    connect(&comments, &CommentPanel::userDetailsRequested, this, &AccountWindows::openOthersDetails);
    connect(&comments, &CommentPanel::messageRequested, this, &AccountWindows::openMessageTo);
}

void AccountWindows::openOthersDetails(const QString& kmid)
{
    CDlgUserInfo details(m_context, kmid, false, &m_window);
    details.exec();
}

void AccountWindows::openMessageTo(const QString& kmid, const QString& nickname)
{
    CDlgSendMessage send(m_context, kmid, nickname, &m_window);
    send.exec();
}

void AccountWindows::openMessages()
{
    CDlgMessageManagement messages(m_context, &m_window);
    messages.exec();
}

void AccountWindows::openFriends()
{
    if (m_context.identity.isGuest()) {
        openLogin(true);
        return;
    }
    CDlgFriendManagement friends(m_context, &m_window);
    friends.exec();
}

void AccountWindows::openSubscriptionSettings()
{
    CDlgSubscribeSetup settings(m_context, &m_window);
    settings.exec();
}

void AccountWindows::showRecommendation()
{
    CDlgRecommendToFriend confirmation(&m_window);
    confirmation.exec();
}

} // namespace kembo::client
