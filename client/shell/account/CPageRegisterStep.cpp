#include "shell/account/CPageRegisterStep.h"

#include "shell/PortalCall.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenPropertySheet.h"
#include "ui/DialogServices.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

namespace kembo::client {

namespace {

// The page's place inside the sheet's page area (which starts at 3, 30).
constexpr QRect PagePlace(7, 76, 380, 254);

const char* const FormScript =
    "[GetFieldValue('usremail'), GetFieldValue('nickname'), GetFieldValue('password'),"
    " GetFieldValue('repeatpassword'), GetFieldValue('province'), GetFieldValue('city')]";

} // namespace

CPageRegisterStep::CPageRegisterStep(int step, ShellContext& context, CMorlenPropertySheet& sheet)
    : m_step(step), m_context(context), m_sheet(sheet), m_browser(new CExplorer(this))
{
    auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0xF5, 0xF8, 0xFA));
    frame->setPlace(PagePlace);
    m_browser->setObjectName(QString::number(Browser));
    m_browser->setGeometry(PagePlace);
    m_browser->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    m_browser->navigate(QString::fromStdString(m_context.programFolder)
                        + QStringLiteral("XML/Zc%1.htm").arg(step));
    m_termsTimer.setInterval(TermsPollMs);
    connect(&m_termsTimer, &QTimer::timeout, this, &CPageRegisterStep::pollTerms);
    // The number may arrive before the page has loaded.
    connect(m_browser, &CExplorer::documentComplete, this, [this] {
        if (!m_number.isEmpty())
            showNumber(m_number);
    });
}

void CPageRegisterStep::activate()
{
    switch (m_step) {
    case 1:
        m_termsTimer.start();
        m_sheet.setButtonState(0, 0);
        m_sheet.setButtonState(3, 0);
        break;
    case 2:
        m_sheet.setButtonState(1, 1);
        break;
    default:
        m_sheet.setButtonState(2, 2);
        break;
    }
}

void CPageRegisterStep::pollTerms()
{
    QPointer<CPageRegisterStep> page(this);
    m_browser->page()->runJavaScript(CExplorer::scriptCall(QStringLiteral("IsFieldChecked"), {"checkbox"}),
                                     [page](const QVariant& checked) {
                                         if (page && page->m_termsTimer.isActive())
                                             page->m_sheet.setButtonState(3, checked.toString() == "1" ? 1 : 0);
                                     });
}

bool CPageRegisterStep::next()
{
    if (m_step == 1) {
        m_termsTimer.stop();
        return true;
    }
    if (m_step == 2 && !m_registering)
        readAndRegister();
    return false;
}

void CPageRegisterStep::readAndRegister()
{
    m_registering = true;
    QPointer<CPageRegisterStep> page(this);
    m_browser->page()->runJavaScript(QString::fromUtf8(FormScript), [page](const QVariant& values) {
        if (!page)
            return;
        const QStringList texts = values.toStringList();
        const auto field = [&](int i) { return i < texts.size() ? texts[i].toStdString() : std::string(); };
        // A page without the expected fields gives empty texts, which the
        // checks then report.
        const Registration::Form form{field(0), field(1), field(2), field(3), field(4), field(5)};
        const Registration::Check check = Registration::check(form);
        if (check != Registration::Check::Passed) {
            page->m_registering = false;
            DialogServices::message(page, QString::fromUtf8(Registration::messageOf(check)),
                                    DialogServices::applicationTitle());
            return;
        }
        page->registerForm(form);
    });
}

void CPageRegisterStep::registerForm(const Registration::Form& form)
{
    m_sheet.setButtonState(3, 0);
    PortalCall::run(
        this, [endpoints = m_context.endpoints, form] { return Registration(endpoints).registerUser(form); },
        [this, form](Registration::Answer answer) {
            m_registering = false;
            m_sheet.setButtonState(3, 1);
            switch (answer.kind) {
            case Registration::Answer::Kind::NoAnswer:
                DialogServices::message(this, QString::fromUtf8(Registration::ServerFailedText),
                                        DialogServices::applicationTitle());
                break;
            case Registration::Answer::Kind::Refused:
                DialogServices::message(this, QString::fromStdString(answer.text), DialogServices::applicationTitle());
                break;
            case Registration::Answer::Kind::Accepted:
                if (m_registered)
                    m_registered(form, answer.text);
                m_sheet.goNext();
                break;
            }
        });
}

void CPageRegisterStep::showNumber(const QString& kmid)
{
    m_number = kmid;
    m_browser->callScriptLater(QStringLiteral("SetFieldText"), {QStringLiteral("newkmid"), kmid});
}

} // namespace kembo::client
