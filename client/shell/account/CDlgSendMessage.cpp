#include "shell/account/CDlgSendMessage.h"

#include "service/MessageStore.h"
#include "shell/PortalCall.h"
#include "ui/CMorlenBitmapButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec SendControls[] = {
    {CDlgSendMessage::Heading, Kind::Static, {16, 38, 308, 20}, {}, "", ""},
    {CDlgSendMessage::Send, Kind::Caption, {216, 212, 51, 21}, {171, 196, 196, 264}, "确定", ""},
    {CDlgSendMessage::Cancel, Kind::Caption, {273, 212, 51, 21}, {171, 196, 196, 264}, "取消", ""},
};

} // namespace

CDlgSendMessage::CDlgSendMessage(ShellContext& context, const QString& receiverKmid, const QString& nickname,
                                 QWidget* parent)
    : AccountDialog(QStringLiteral("发送站内信息"), QSize(340, 246), 30, parent), m_context(context),
      m_receiver(receiverKmid.toStdString())
{
    placeControls(SendControls);
    auto* heading = static_cast<QLabel*>(control(Heading));
    heading->setTextFormat(Qt::PlainText); // a nickname is text, never markup
    heading->setText(QStringLiteral("给 %1 发送信息：").arg(nickname));
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QString::number(TextEdit));
    text->setGeometry(16, 62, 308, 140);
    text->installEventFilter(this);
    text->setFocus();
    onClick(Send, [this] { send(); });
    onClick(Cancel, [this] { reject(); });
}

bool CDlgSendMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            send();
            return true;
        }
    }
    return AccountDialog::eventFilter(watched, event);
}

void CDlgSendMessage::send()
{
    if (m_sending)
        return;
    const std::string text = findChild<QPlainTextEdit*>(QString::number(TextEdit))->toPlainText().toStdString();
    if (!MessageStore::fits(text)) {
        message(this, QString::fromUtf8(MessageStore::TooLongText), QString::fromUtf8(MessageStore::TooLongCaption));
        return;
    }
    m_sending = true;
    button(Send)->setEnabled(false);
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, sender = m_context.identity.kmid,
         receiver = m_receiver, text] {
            return MessageStore(endpoints, folder).sendMessage(sender, receiver, text).value_or(std::string());
        },
        [this](std::string answer) {
            m_sending = false;
            button(Send)->setEnabled(true);
            message(this, QString::fromStdString(answer), applicationTitle());
            accept();
        });
}

} // namespace kembo::client
