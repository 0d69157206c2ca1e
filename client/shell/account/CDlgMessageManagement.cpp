#include "shell/account/CDlgMessageManagement.h"

#include "browse/ListDocuments.h"
#include "service/MessageStore.h"
#include "shell/account/CDlgSendMessage.h"
#include "ui/CommandCatcher.h"
#include "shell/MessageFetch.h"
#include "ui/CExplorer.h"

#include <QTimer>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec MessageControls[] = {
    {CDlgMessageManagement::ListBrowser, Kind::Browser, {12, 36, 336, 360}, {}, "", ""},
    {CDlgMessageManagement::Reply, Kind::Caption, {12, 406, 51, 21}, {171, 196, 196, 264}, "回复", ""},
    {CDlgMessageManagement::Delete, Kind::Caption, {69, 406, 51, 21}, {171, 196, 196, 264}, "删除", ""},
    {CDlgMessageManagement::DeleteAll, Kind::Caption, {276, 406, 72, 21}, {193, 290, 290, 291}, "全部删除", ""},
    {CDlgMessageManagement::CommandBrowser, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

} // namespace

CDlgMessageManagement::CDlgMessageManagement(ShellContext& context, QWidget* parent)
    : AccountDialog(QStringLiteral("站内信息"), QSize(360, 440), 20, parent), m_context(context)
{
    placeControls(MessageControls);
    control(CommandBrowser)->hide();
    browser(ListBrowser)->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    CommandCatcher::attach(this, browser(ListBrowser), browser(CommandBrowser),
                           [this](const std::string& url) { pageCommand(url); });
    onClick(Reply, [this] {
        CExplorer* page = browser(ListBrowser);
        reply(page->callScript(QStringLiteral("GetKMID")), page->callScript(QStringLiteral("GetNickName")));
    });
    onClick(Delete, [this] { deleteSelected(); });
    onClick(DeleteAll, [this] { deleteAll(); });
    MessageFetch::run(this, m_context, [this](int added) {
        m_fetched = added;
        redraw();
    });
}

void CDlgMessageManagement::redraw()
{
    browser(ListBrowser)->navigate(QString::fromStdString(m_context.programFolder + MessagePage));
    emit messagesShown();
}

void CDlgMessageManagement::reply(const QString& kmid, const QString& nickname)
{
    CDlgSendMessage send(m_context, kmid, nickname, this);
    send.exec();
}

void CDlgMessageManagement::deleteSelected()
{
    const QString id = browser(ListBrowser)->callScript(QStringLiteral("GetMsgID"));
    MessageStore(m_context.endpoints, m_context.programFolder).deleteMessage(id.toStdString());
    redraw();
}

void CDlgMessageManagement::deleteAll()
{
    MessageStore(m_context.endpoints, m_context.programFolder).deleteAll();
    redraw();
}

void CDlgMessageManagement::pageCommand(const std::string& url)
{
    const std::string action = ListDocuments::urlParameter(url, "action");
    if (action == "回复消息") {
        reply(QString::fromStdString(ListDocuments::urlParameter(url, "receiverid")),
              QString::fromStdString(ListDocuments::urlParameter(url, "nikename")));
    } else if (action == "删除消息") {
        MessageStore(m_context.endpoints, m_context.programFolder)
            .deleteMessage(ListDocuments::urlParameter(url, "msgid"));
        // A timer of the window instead of a sleeping worker.
        QTimer::singleShot(PageDeleteRedrawMs, this, [this] { redraw(); });
    }
}

} // namespace kembo::client
