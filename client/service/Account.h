#pragma once

#include "service/ClientSettings.h"
#include "service/EndpointTable.h"
#include "service/LoginIdentity.h"

#include <string>

namespace kembo::client {

/// The account operations behind the login dialog, without the dialog: the
/// login request, the typed login with its checks, guest and automatic login,
/// and logout. The dialog shows the result texts this class returns.
///
/// Holds references to the application's endpoint table, identity and
/// settings, which must outlive it. Calls block on the web fetch and change
/// the identity: call them from the thread that owns the identity (the
/// user-interface thread). Nothing throws.
class Account
{
public:
    /// Results of `loginRequest`.
    static constexpr int Accepted = 1;
    static constexpr int Refused = 0;
    static constexpr int NoAnswer = 102;

    // Texts the dialog shows; the caption of the first two is SystemCaption,
    // of ServerFailedText the application title; RefusedText and
    // LoginRequiredText go to the dialog's message line.
    static constexpr const char* SystemCaption = "系统提示";
    static constexpr const char* EmptyAccountText = "帐号不能为空";
    static constexpr const char* EmptyPasswordText = "密码不能为空";
    static constexpr const char* ServerFailedText = "与服务器连接失败！";
    static constexpr const char* RefusedText = "提示：用户名或密码错误，请重新输入";
    static constexpr const char* LoginRequiredText = "提示：请您先免费注册登陆后使用此功能";

    enum class Outcome
    {
        Accepted,      ///< identity set, account file written; end the dialog with OK
        EmptyAccount,  ///< message box EmptyAccountText; dialog stays open
        EmptyPassword, ///< message box EmptyPasswordText; dialog stays open
        NoAnswer,      ///< message box ServerFailedText; dialog stays open
        Refused        ///< message line RefusedText; dialog stays open
    };

    Account(const EndpointTable& endpoints, LoginIdentity& identity, ClientSettings& settings,
            std::string programFolder);

    /// Sends the login, account and password form-encoded as typed; on
    /// acceptance sets the identity from the answer.
    int loginRequest(const std::string& account, const std::string& password);

    /// The "登录" button: stores the auto-login choice (saving the settings),
    /// checks the fields, logs in and writes the account file on success.
    Outcome typedLogin(const std::string& account, const std::string& password, bool autoLogin);

    /// The text the dialog shows for an outcome (empty for Accepted).
    static const char* messageOf(Outcome outcome);

    /// The "游客登录" button: the guest identity, then the guest request.
    void guestLogin();

    /// Start-up login with the stored account; false for no stored account
    /// (a guest request is sent) or a refusal. An unreachable server counts
    /// as success. A stored clear-text password is rewritten protected once
    /// it has been accepted.
    bool autoLogin();

    /// The logout request for the current user number; the answer is ignored.
    void logout();
    /// Its address, for a logout sent elsewhere (QuitLogout).
    std::string logoutAddress() const;

    /// The user information window's document: fetches the details of user
    /// `kmid` and saves them as "XML/UserInfo.xml" when they parse (the
    /// document stays as it was otherwise). True when this fetch's answer
    /// parsed and the saved document holds the details of `kmid`; after a
    /// failed fetch the file may be anybody's.
    bool fetchUserInfo(const std::string& kmid) const;

    /// True when the information window may save: it shows the user's own
    /// data (`ownFlag`) and the shown number is the identity's.
    bool maySaveUserInfo(const std::string& shownKmid, bool ownFlag) const;

    /// Sends the changed details of the current user, nickname and age
    /// form-encoded as typed; `sexOption` is the text of the chosen option
    /// ("男" gives the code "1", anything else "2"). The answer as it came,
    /// empty when the request failed.
    std::string modifyUserInfo(const std::string& nickname, const std::string& sexOption,
                               const std::string& age) const;

private:
    const EndpointTable& m_endpoints;
    LoginIdentity& m_identity;
    ClientSettings& m_settings;
    std::string m_programFolder;
};

} // namespace kembo::client
