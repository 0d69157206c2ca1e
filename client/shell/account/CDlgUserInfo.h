#pragma once

#include "shell/account/AccountDialog.h"
#include "shell/ShellContext.h"

namespace kembo::client {

/// A user's details: "XML/UserInfo.htm" for the own data (which may be
/// changed and saved with "确定"), "XML/userinfo2.htm" for anybody else's
/// (the four account buttons disabled). The details are fetched on a worker
/// into "XML/UserInfo.xml" before the page shows them; the modification is
/// sent on a worker too. On the own details "确定" is enabled only once this
/// fetch brought the person's document and the page has loaded it, and it
/// sends only while the page shows the person's number; when the fetch did
/// not bring them, the older document is removed and the page shows none.
/// User-interface thread only.
class CDlgUserInfo : public AccountDialog
{
    Q_OBJECT
public:
    enum Control
    {
        Save = 1,
        Cancel = 2,
        ProtectPassword = 1047,
        Messages = 1049,
        Browser = 1050,
        ChangePassword = 1072,
        Friends = 1073
    };

    CDlgUserInfo(ShellContext& context, const QString& kmid, bool own, QWidget* parent = nullptr);

    bool isShowingDetails() const { return m_detailsShown; }

signals:
    /// "我的好友": the friends window is wanted.
    void friendsRequested();
    /// "站内信息": the main window's message button.
    void messagesRequested();
    /// The details page has been navigated to (after the fetch); `fetched`
    /// when the fetch brought the details of the user asked for.
    void detailsShown(bool fetched);

private:
    void showDetails(bool fetched);
    void save();
    void openAddress(EndpointTable::Key key);

    ShellContext& m_context;
    std::string m_kmid;
    bool m_own;
    bool m_detailsShown = false;
    bool m_saving = false;
    bool m_ownDetailsFetched = false;
};

} // namespace kembo::client
