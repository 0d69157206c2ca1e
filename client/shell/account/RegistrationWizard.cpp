#include "shell/account/RegistrationWizard.h"

#include "shell/account/CPageRegisterStep.h"
#include "ui/CExplorer.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace kembo::client {

RegistrationWizard::RegistrationWizard(ShellContext& context, QWidget* parent)
    : QObject(parent), m_context(context), m_sheet(QStringLiteral("注册"), parent)
{
    for (int step = 1; step <= 3; ++step) {
        m_pages[step - 1] = new CPageRegisterStep(step, context, m_sheet);
        m_sheet.addPage(m_pages[step - 1]);
    }
    m_pages[1]->setRegistered([this](const Registration::Form& form, const std::string& kmid) {
        m_registered = {form.nickname, kmid, form.password};
        m_pages[2]->showNumber(QString::fromStdString(kmid));
    });
    m_sheet.setNextHandler([this](int index) { return m_pages[index]->next(); });
    connect(&m_sheet, &CMorlenPropertySheet::pageChanged, this, [this](int index) { m_pages[index]->activate(); });
    connect(&m_sheet, &QDialog::accepted, this, &RegistrationWizard::finish);
    m_pages[0]->activate();
    // The sheet runs in exec(), like the account windows: its pages start
    // before it is shown, or Qt rebuilds the shown window and no longer
    // takes it for the application's modal window.
    for (CExplorer* view : m_sheet.findChildren<CExplorer*>())
        view->startPageNow();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_sheet.move(screen->availableGeometry().center() - m_sheet.rect().center());
}

RegistrationWizard::~RegistrationWizard() = default;

int RegistrationWizard::exec()
{
    return m_sheet.exec();
}

void RegistrationWizard::finish()
{
    CExplorer* result = m_pages[2]->browser();
    if (result->callScript(QStringLiteral("IsFieldChecked"), {QStringLiteral("passwordb")}) == QLatin1String("1"))
        QDesktopServices::openUrl(
            QUrl(QString::fromStdString(m_context.endpoints.endpoint(EndpointTable::ProtectUserPswUrl))));
    if (result->callScript(QStringLiteral("IsFieldChecked"), {QStringLiteral("loginkm")}) == QLatin1String("1"))
        m_context.chooseIdentity(LoginIdentity{m_registered.nickname, m_registered.kmid, m_registered.password});
}

} // namespace kembo::client
