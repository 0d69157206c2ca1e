#pragma once

#include "service/FriendDirectory.h"
#include "shell/account/AccountDialog.h"
#include "browse/PagingState.h"
#include "shell/ShellContext.h"

namespace kembo::client {

/// The friends window: the own friend list, all users, online users and the
/// nickname search in "XML/Fr_List.htm" with paging, and the list page's
/// commands (add, delete, send a message, show details). Every list and
/// action request runs on a worker and comes back in one queued call.
/// Opens on the own friend list. User-interface thread only.
class CDlgFriendManagement : public AccountDialog
{
    Q_OBJECT
public:
    enum Control
    {
        PageLabel = 1036,
        AllUsers = 1056,
        OnlineUsers = 1057,
        Search = 1058,
        OwnFriends = 1073,
        ListBrowser = 1076,
        CommandBrowser = 1087,
        NicknameEdit = 1090,
        FirstPage = 1120,
        PreviousPage = 1121,
        NextPage = 1122,
        LastPage = 1123
    };

    CDlgFriendManagement(ShellContext& context, QWidget* parent = nullptr);

    const PagingState& paging() const { return m_paging; }
    int loadsFinished() const { return m_loadsFinished; }
    int actionsFinished() const { return m_actionsFinished; }

    /// A command of the list page, decoded once.
    void pageCommand(const std::string& url);

signals:
    void listShown(int pageTotal);

private:
    void showList(FriendDirectory::List list, const std::string& value);
    void load(const std::string& address);
    void turn(PagingState::Button button);
    void friendAction(bool add, const std::string& friendKmid);

    ShellContext& m_context;
    PagingState m_paging;
    std::string m_request;
    int m_loadsFinished = 0;
    int m_actionsFinished = 0;
};

} // namespace kembo::client
