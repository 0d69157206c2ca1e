#pragma once

#include "shell/account/AccountDialog.h"
#include "shell/ShellContext.h"

namespace kembo::client {

/// The login dialog: typed login with its checks and messages, guest
/// login, the registration wizard ("申请KM号") and the forgotten-password
/// page. Ends with OK after a typed login or a finished registration, with
/// cancel after a guest login, "取消" or "X"; the caller then reads the
/// identity of the context. The login request runs on a worker; the dialog
/// waits for its one queued answer with its buttons disabled.
/// User-interface thread only.
class CDlgLogin : public AccountDialog
{
    Q_OBJECT
public:
    enum Control
    {
        ForgetPassword = 1001,
        Register = 1003,
        Minimise = 1004,
        GuestLogin = 1005,
        Login = 1008,
        Cancel = 1011,
        AccountEdit = 1016,
        PasswordEdit = 1019,
        MessageLine = 1028,
        AutoLoginBox = 1032
    };

    /// `loginRequired`: a guest asked for a member's feature (the notice
    /// shows on the message line).
    CDlgLogin(ShellContext& context, bool loginRequired, QWidget* parent = nullptr);

    /// True while a login request is out.
    bool isBusy() const { return m_busy; }

signals:
    /// A typed login came back (for tests and the waiting cursor).
    void loginAnswered();

private:
    void typedLogin();
    void guestLogin();
    void runRegistration();
    void showMessageLine(const char* text);
    void setBusy(bool busy);

    ShellContext& m_context;
    bool m_busy = false;
};

} // namespace kembo::client
