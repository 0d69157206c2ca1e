#pragma once

#include "shell/account/AccountDialog.h"
#include "shell/ShellContext.h"

namespace kembo::client {

/// The send dialog: a message of at most 512 codec bytes (line breaks as
/// CR LF) to one user; "确定" or Ctrl+Enter in the text sends it on a
/// worker, the portal's answer is shown and the dialog ends with OK.
/// User-interface thread only.
class CDlgSendMessage : public AccountDialog
{
    Q_OBJECT
public:
    enum Control
    {
        Send = 1,
        Cancel = 2,
        TextEdit = 1064,
        Heading = 1085
    };

    CDlgSendMessage(ShellContext& context, const QString& receiverKmid, const QString& nickname,
                    QWidget* parent = nullptr);

    bool isSending() const { return m_sending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send();

    ShellContext& m_context;
    std::string m_receiver;
    bool m_sending = false;
};

} // namespace kembo::client
