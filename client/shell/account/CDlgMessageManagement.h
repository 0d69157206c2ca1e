#pragma once

#include "shell/account/AccountDialog.h"
#include "shell/ShellContext.h"

namespace kembo::client {

/// The message window: fetches new messages into the local store (on a
/// worker), shows the store in "XML/Dx_List.htm", replies to the selected
/// message, deletes it or the whole store; the page's own reply and delete
/// commands too. Deleting changes only the local store.
/// User-interface thread only.
class CDlgMessageManagement : public AccountDialog
{
    Q_OBJECT
public:
    static constexpr const char* MessagePage = "XML/Dx_List.htm";
    static constexpr int PageDeleteRedrawMs = 500;

    enum Control
    {
        Reply = 1060,
        Delete = 1074,
        ListBrowser = 1075,
        DeleteAll = 1076,
        CommandBrowser = 1087
    };

    CDlgMessageManagement(ShellContext& context, QWidget* parent = nullptr);

    /// The number of messages the start-up fetch added; -1 until it is back.
    int fetchedAtStart() const { return m_fetched; }

    void pageCommand(const std::string& url);

signals:
    void messagesShown();

private:
    void redraw();
    void reply(const QString& kmid, const QString& nickname);
    void deleteSelected();
    void deleteAll();

    ShellContext& m_context;
    int m_fetched = -1;
};

} // namespace kembo::client
