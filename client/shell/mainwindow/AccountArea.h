#pragma once

#include "shell/ShellContext.h"

#include <QObject>
#include <QTimer>

class QWidget;

namespace kembo::client {

class CMorlenBitmapButton;

/// The main window's account area: the user link (1062), the login link
/// (1060) and the messages button (1031). It shows one of two looks, a
/// guest's ("游客", "登录/注册") and a member's (the short nickname,
/// "退出"), and while a member is logged in it asks the portal for new
/// messages at once and every three minutes; new ones make the messages
/// button blink until it is clicked.
///
/// The login state is held here, never read back from a caption. The
/// message check runs through PortalCall; its answer is dropped when this
/// area is gone or the member has left. The buttons belong to the window,
/// which owns this area too. User-interface thread only.
class AccountArea : public QObject
{
    Q_OBJECT
public:
    enum class LoginState
    {
        Guest,
        Member
    };

    static constexpr int BlinkMs = 500;
    static constexpr int MessageCheckMs = 180000;

    /// `window` is repainted under the links when the look changes.
    AccountArea(ShellContext& context, QWidget* window, CMorlenBitmapButton* userLink, CMorlenBitmapButton* loginLink,
                CMorlenBitmapButton* messagesButton);

    void showGuestLook();
    /// The member's look for the identity of the context; starts the checks.
    void showLoggedInLook();
    LoginState loginState() const { return m_state; }
    bool isMessageBlinking() const { return m_blinkTimer.isActive(); }

    /// The login link (and F8): a guest asks for the login dialog, a member
    /// logs out to the guest look.
    void onLoginLink();
    /// Stops the checks and the blink, for good (the window's shutdown).
    void stop();

signals:
    /// See CKemboDlg::loginRequested.
    void loginRequested(bool loginRequired);
    void userDetailsRequested(const QString& kmid);
    void messagesRequested();

private:
    void setLinks(int userBitmap, QPoint userAt, const QString& userCaption, const QString& userTip, int loginBitmap,
                  QPoint loginAt, const QString& loginCaption);
    void onUserLink();
    void onMessagesButton();
    void startMessageCheck();
    void blinkMessages();

    ShellContext& m_context;
    QWidget* m_window;
    CMorlenBitmapButton* m_userLink;
    CMorlenBitmapButton* m_loginLink;
    CMorlenBitmapButton* m_messagesButton;
    LoginState m_state = LoginState::Guest;
    QTimer m_blinkTimer;        ///< swaps the messages button's picture
    QTimer m_messageCheckTimer; ///< new messages while logged in
    bool m_blinkOn = false;
};

} // namespace kembo::client
