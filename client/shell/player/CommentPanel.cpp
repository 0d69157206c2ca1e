#include "shell/player/CommentPanel.h"

#include "browse/ListDocuments.h"
#include "service/CommentBoard.h"
#include "service/FriendDirectory.h"
#include "ui/CommandCatcher.h"
#include "browse/ListAddress.h"
#include "shell/PortalCall.h"
#include "ui/CExplorer.h"
#include "ui/DialogServices.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kembo::client {

CommentPanel::CommentPanel(ShellContext& context, const Controls& controls, QObject* parent)
    : QObject(parent), m_context(context), m_controls(controls)
{
    CommandCatcher::attach(this, m_controls.comments, m_controls.commandBrowser,
                           [this](const std::string& url) { pageCommand(url); });
    connect(m_controls.previous, &QAbstractButton::clicked, this, [this] { previousPage(); });
    connect(m_controls.next, &QAbstractButton::clicked, this, [this] { nextPage(); });
    connect(m_controls.send, &QAbstractButton::clicked, this, [this] { sendComment(); });
    m_controls.edit->installEventFilter(this);
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(ReloadAfterSendMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] { loadComments(m_videoId); });
}

void CommentPanel::loadComments(const std::string& videoId)
{
    m_videoId = videoId;
    m_address = CommentBoard(m_context.endpoints, m_context.programFolder).firstPageAddress(videoId);
    m_page = 1;
    startLoad();
}

void CommentPanel::turn(bool next)
{
    // Before the first video there is nothing to page through.
    if (m_address.empty())
        return;
    const std::optional<int> page = CommentBoard::turn(m_page, m_pageCount, next);
    if (!page)
        return;
    m_page = *page;
    m_address = ListAddress::withPage(m_address, m_page);
    startLoad();
}

void CommentPanel::startLoad()
{
    ++m_loadsStarted;
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, address = m_address] {
            return CommentBoard(endpoints, folder).load(address);
        },
        [this](int pageCount) {
            ++m_loadsFinished;
            if (pageCount > 0) {
                m_pageCount = pageCount;
                m_controls.comments->navigate(
                    QString::fromStdString(m_context.programFolder + CommentBoard::CommentPage));
            }
            emit commentsLoaded(pageCount);
        });
}

QString CommentPanel::editText() const
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_controls.edit))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(m_controls.edit))
        return rich->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(m_controls.edit))
        return line->text();
    return {};
}

void CommentPanel::clearEdit()
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_controls.edit))
        plain->clear();
    else if (auto* rich = qobject_cast<QTextEdit*>(m_controls.edit))
        rich->clear();
    else if (auto* line = qobject_cast<QLineEdit*>(m_controls.edit))
        line->clear();
}

QWidget* CommentPanel::dialogParent() const
{
    return m_controls.comments->window();
}

void CommentPanel::sendComment()
{
    if (m_sending)
        return;
    const std::string text = editText().toStdString();
    if (!CommentBoard::fits(text)) {
        DialogServices::message(dialogParent(), QString::fromUtf8(CommentBoard::TooLongText),
                                QString::fromUtf8(CommentBoard::TooLongCaption));
        return;
    }
    m_sending = true;
    m_controls.send->setEnabled(false);
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, videoId = m_videoId,
         kmid = m_context.identity.kmid, text] { return CommentBoard(endpoints, folder).send(videoId, text, kmid); },
        [this](CommentBoard::SendResult result) {
            m_sending = false;
            m_controls.send->setEnabled(true);
            const bool accepted = result.kind == CommentBoard::SendResult::Kind::Accepted;
            if (accepted) {
                clearEdit();
                m_reloadTimer.start();
            } else {
                DialogServices::message(dialogParent(), QString::fromStdString(result.answer),
                                        DialogServices::applicationTitle());
            }
            emit commentSent(accepted);
        });
}

void CommentPanel::pageCommand(const std::string& url)
{
    m_controls.comments->callScriptLater(QStringLiteral("hidemenuie5"));
    const std::string action = ListDocuments::urlParameter(url, "action");
    const QString id = QString::fromStdString(ListDocuments::urlParameter(url, "id"));
    if (action == "查看资料") {
        emit userDetailsRequested(id);
    } else if (action == "和为好友") {
        PortalCall::run(
            this,
            [endpoints = m_context.endpoints, folder = m_context.programFolder, own = m_context.identity.kmid,
             other = id.toStdString()] { return FriendDirectory(endpoints, folder).addFriend(own, other); },
            [this](std::string answer) {
                DialogServices::message(dialogParent(), QString::fromStdString(answer),
                                        DialogServices::applicationTitle());
            });
    } else if (action == "发送信息") {
        emit messageRequested(id, QString::fromStdString(ListDocuments::urlParameter(url, "SenderNickname")));
    }
}

bool CommentPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls.edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            sendComment();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kembo::client
