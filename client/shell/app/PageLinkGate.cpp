#include "shell/app/PageLinkGate.h"

#include "shell/ShellContext.h"
#include "shell/app/OutsideLink.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/tips/CDlgPlayLink.h"

namespace kembo::client {

PageLinkGate::PageLinkGate(CKemboDlg& window, const ShellContext& context)
    : QObject(&window)
    , m_window(window)
    , m_context(context)
{
}

CDlgPlayLink* PageLinkGate::openQuestion() const
{
    return m_question;
}

void PageLinkGate::play(const HandOver::Link& link)
{
    const bool fromPage = !link.direct;
    const std::string& portal = m_context.endpoints.endpoint(EndpointTable::RootUrl);
    if (!fromPage || !OutsideLink::needsConfirmation(link.link, portal))
    {
        m_window.playAndShow(QString::fromStdString(link.link), link.direct);
        return;
    }
    if (m_question)
        m_question->reject();
    m_window.showFromHiding();
    m_question = new CDlgPlayLink(&m_window, QString::fromStdString(OutsideLink::question(link.link)));
    const QString address = QString::fromStdString(link.link);
    connect(m_question, &QDialog::accepted, this, [this, address] { m_window.playAndShow(address, false); });
    m_question->open();
    emit questionOpened(m_question);
}

} // namespace kembo::client
