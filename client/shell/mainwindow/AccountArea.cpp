#include "shell/mainwindow/AccountArea.h"

#include "codec/Codec.h"
#include "service/ShortNickname.h"
#include "shell/MessageFetch.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/PlainText.h"

#include <QWidget>

namespace kembo::client {

namespace {

constexpr QRect AccountStrip(25, 95, 126, 21);
constexpr int BlinkPicture = 241;
constexpr int MessagesPicture = 151;

} // namespace

AccountArea::AccountArea(ShellContext& context, QWidget* window, CMorlenBitmapButton* userLink,
                         CMorlenBitmapButton* loginLink, CMorlenBitmapButton* messagesButton)
    : QObject(window)
    , m_context(context)
    , m_window(window)
    , m_userLink(userLink)
    , m_loginLink(loginLink)
    , m_messagesButton(messagesButton)
{
    m_blinkTimer.setInterval(BlinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &AccountArea::blinkMessages);
    m_messageCheckTimer.setInterval(MessageCheckMs);
    connect(&m_messageCheckTimer, &QTimer::timeout, this, &AccountArea::startMessageCheck);
    connect(m_loginLink, &QAbstractButton::clicked, this, &AccountArea::onLoginLink);
    connect(m_userLink, &QAbstractButton::clicked, this, &AccountArea::onUserLink);
    connect(m_messagesButton, &QAbstractButton::clicked, this, &AccountArea::onMessagesButton);
}

void AccountArea::setLinks(int userBitmap, QPoint userAt, const QString& userCaption, const QString& userTip,
                           int loginBitmap, QPoint loginAt, const QString& loginCaption)
{
    m_userLink->setBitmaps(userBitmap);
    m_userLink->setText(userCaption);
    m_userLink->setToolTip(PlainText::toolTip(userTip));
    m_userLink->attach(userAt.x(), userAt.y());
    m_loginLink->setBitmaps(loginBitmap);
    m_loginLink->setText(loginCaption);
    m_loginLink->attach(loginAt.x(), loginAt.y());
    m_window->update(AccountStrip);
}

void AccountArea::showGuestLook()
{
    m_state = LoginState::Guest;
    m_messageCheckTimer.stop();
    const QString guest = QString::fromUtf8(LoginIdentity::GuestName);
    setLinks(205, {29, 98}, guest, guest, 172, {57, 98}, QStringLiteral("登录/注册"));
}

void AccountArea::showLoggedInLook()
{
    m_state = LoginState::Member;
    const std::string& name = m_context.identity.displayName;
    setLinks(172, {25, 98}, QString::fromStdString(shortNickname(name, platform::Codec::ansi())),
             QString::fromStdString(name), 205, {80, 98}, QStringLiteral("退出"));
    m_messageCheckTimer.start();
    startMessageCheck();
}

void AccountArea::onLoginLink()
{
    if (m_state == LoginState::Guest)
    {
        emit loginRequested(false);
        return;
    }
    m_messageCheckTimer.stop();
    m_context.chooseIdentity(LoginIdentity{LoginIdentity::GuestName, "0", {}});
    showGuestLook();
}

void AccountArea::onUserLink()
{
    if (m_state == LoginState::Member)
        emit userDetailsRequested(QString::fromStdString(m_context.identity.kmid));
}

void AccountArea::onMessagesButton()
{
    if (m_context.identity.isGuest())
    {
        emit loginRequested(true);
        return;
    }
    m_blinkTimer.stop();
    m_blinkOn = false;
    m_messagesButton->setBitmaps(MessagesPicture, MessagesPicture, MessagesPicture, BlinkPicture);
    emit messagesRequested();
}

void AccountArea::startMessageCheck()
{
    MessageFetch::run(this, m_context, [this](int count) {
        if (count > 0 && !m_context.identity.isGuest())
            m_blinkTimer.start();
    });
}

void AccountArea::blinkMessages()
{
    m_blinkOn = !m_blinkOn;
    m_messagesButton->setBitmaps(m_blinkOn ? BlinkPicture : MessagesPicture, MessagesPicture, MessagesPicture,
                                 BlinkPicture);
}

void AccountArea::stop()
{
    m_blinkTimer.stop();
    m_messageCheckTimer.stop();
}

} // namespace kembo::client
