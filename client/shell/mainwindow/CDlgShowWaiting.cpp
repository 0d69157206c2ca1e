#include "shell/mainwindow/CDlgShowWaiting.h"

#include "ui/CExplorer.h"
#include "ui/PageLoadGate.h"

#include <QVBoxLayout>

namespace kembo::client {

CDlgShowWaiting::CDlgShowWaiting(const std::string& programFolder, QWidget* parent)
    : QWidget(parent)
    , m_browser(new CExplorer(this))
{
    setObjectName(QStringLiteral("waitingOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    // What the list area shows while a list loads is not held back at start.
    PageLoadGate::letThrough(m_browser);
    m_browser->navigate(QString::fromStdString(programFolder + Page));
    hide();
}

} // namespace kembo::client
