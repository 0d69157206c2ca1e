#include "shell/account/CDlgLogin.h"

#include "service/Account.h"
#include "shell/PortalCall.h"
#include "shell/account/RegistrationWizard.h"
#include "ui/CMorlenBitmapButton.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QUrl>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec LoginControls[] = {
    {0, Kind::Static, {24, 50, 48, 24}, {}, "帐号", ""},
    {CDlgLogin::AccountEdit, Kind::Edit, {76, 50, 212, 26}, {}, "", ""},
    {-1, Kind::Static, {24, 86, 48, 24}, {}, "密码", ""},
    {CDlgLogin::PasswordEdit, Kind::Edit, {76, 86, 212, 26}, {}, "", ""},
    {CDlgLogin::ForgetPassword, Kind::Caption, {216, 122, 72, 21}, {193, 290, 290, 291}, "忘记密码", ""},
    {CDlgLogin::MessageLine, Kind::Static, {24, 150, 264, 20}, {}, "", ""},
    {CDlgLogin::Login, Kind::Caption, {24, 180, 51, 21}, {171, 196, 196, 264}, "登录", ""},
    {CDlgLogin::GuestLogin, Kind::Caption, {81, 180, 72, 21}, {193, 290, 290, 291}, "游客登录", ""},
    {CDlgLogin::Register, Kind::Caption, {159, 180, 72, 21}, {193, 290, 290, 291}, "申请KM号", ""},
    {CDlgLogin::Cancel, Kind::Caption, {237, 180, 51, 21}, {171, 196, 196, 264}, "取消", ""},
    {CDlgLogin::Minimise, Kind::Button, {270, 7, 14, 14}, {134, 134, 134, 242}, "_", "最小化"},
};

} // namespace

CDlgLogin::CDlgLogin(ShellContext& context, bool loginRequired, QWidget* parent)
    : AccountDialog(QStringLiteral("登录 Kembo"), QSize(312, 216), 20, parent), m_context(context)
{
    placeControls(LoginControls);
    static_cast<QLineEdit*>(control(PasswordEdit))->setEchoMode(QLineEdit::Password);
    auto* autoLogin = new QCheckBox(QStringLiteral("自动登录"), this);
    autoLogin->setObjectName(QString::number(AutoLoginBox));
    autoLogin->setGeometry(76, 122, 100, 21);
    autoLogin->setChecked(m_context.settings.autoLogin != 0);
    auto* line = static_cast<QLabel*>(control(MessageLine));
    line->setStyleSheet(QStringLiteral("color: #D64545;"));
    line->hide();
    if (loginRequired)
        showMessageLine(Account::LoginRequiredText);

    onClick(Login, [this] { typedLogin(); });
    onClick(GuestLogin, [this] { guestLogin(); });
    onClick(Register, [this] { runRegistration(); });
    onClick(Cancel, [this] { reject(); });
    onClick(Minimise, [this] { showMinimized(); });
    onClick(ForgetPassword, [this] {
        QDesktopServices::openUrl(
            QUrl(QString::fromStdString(m_context.endpoints.endpoint(EndpointTable::ForgetPasswordUrl))));
    });
    connect(static_cast<QLineEdit*>(control(PasswordEdit)), &QLineEdit::returnPressed, button(Login),
            &QAbstractButton::click);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CDlgLogin::showMessageLine(const char* text)
{
    auto* line = static_cast<QLabel*>(control(MessageLine));
    line->setText(QString::fromUtf8(text));
    line->show();
}

void CDlgLogin::setBusy(bool busy)
{
    m_busy = busy;
    for (int id : {Login, GuestLogin, Register, Cancel})
        button(id)->setEnabled(!busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void CDlgLogin::typedLogin()
{
    if (m_busy)
        return;
    const std::string account = static_cast<QLineEdit*>(control(AccountEdit))->text().toStdString();
    const std::string password = static_cast<QLineEdit*>(control(PasswordEdit))->text().toStdString();
    const bool autoLogin = findChild<QCheckBox*>(QString::number(AutoLoginBox))->isChecked();
    m_context.settings.autoLogin = autoLogin ? 1 : 0;

    struct Result
    {
        Account::Outcome outcome;
        LoginIdentity identity;
    };
    setBusy(true);
    // The worker logs in on copies; only its result touches the context.
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, settings = m_context.settings, identity = m_context.identity,
         folder = m_context.programFolder, account, password, autoLogin]() mutable {
            Account worker(endpoints, identity, settings, folder);
            const Account::Outcome outcome = worker.typedLogin(account, password, autoLogin);
            return Result{outcome, identity};
        },
        [this](Result result) {
            setBusy(false);
            emit loginAnswered();
            switch (result.outcome) {
            case Account::Outcome::Accepted:
                m_context.chooseIdentity(result.identity);
                accept();
                break;
            case Account::Outcome::Refused:
                showMessageLine(Account::RefusedText);
                break;
            case Account::Outcome::NoAnswer:
                message(this, QString::fromUtf8(Account::ServerFailedText), applicationTitle());
                break;
            default:
                message(this, QString::fromUtf8(Account::messageOf(result.outcome)),
                        QString::fromUtf8(Account::SystemCaption));
                break;
            }
        });
}

void CDlgLogin::guestLogin()
{
    m_context.chooseIdentity(LoginIdentity{LoginIdentity::GuestName, "0", {}});
    // The guest request tells the portal; its answer is the guest identity
    // again, so nothing waits for it.
    PortalCall::send(
        [endpoints = m_context.endpoints, settings = m_context.settings, folder = m_context.programFolder] {
            LoginIdentity identity;
            ClientSettings copy = settings;
            Account(endpoints, identity, copy, folder).loginRequest("0", "");
        });
    reject();
}

void CDlgLogin::runRegistration()
{
    RegistrationWizard wizard(m_context, this);
    if (wizard.exec() == QDialog::Accepted)
        accept();
}

} // namespace kembo::client
