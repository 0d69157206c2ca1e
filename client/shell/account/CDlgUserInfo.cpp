#include "shell/account/CDlgUserInfo.h"

#include "service/Account.h"
#include "shell/PortalCall.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

constexpr const char* DetailsDocument = "XML/UserInfo.xml";

const ControlSpec UserInfoControls[] = {
    {CDlgUserInfo::Browser, Kind::Browser, {12, 36, 316, 300}, {}, "", ""},
    {CDlgUserInfo::ChangePassword, Kind::Caption, {12, 346, 72, 21}, {193, 290, 290, 291}, "修改密码", ""},
    {CDlgUserInfo::ProtectPassword, Kind::Caption, {93, 346, 72, 21}, {193, 290, 290, 291}, "申请密保", ""},
    {CDlgUserInfo::Friends, Kind::Caption, {174, 346, 72, 21}, {193, 290, 290, 291}, "我的好友", ""},
    {CDlgUserInfo::Messages, Kind::Caption, {256, 346, 72, 21}, {193, 290, 290, 291}, "站内信息", ""},
    {CDlgUserInfo::Save, Kind::Caption, {220, 378, 51, 21}, {171, 196, 196, 264}, "确定", ""},
    {CDlgUserInfo::Cancel, Kind::Caption, {277, 378, 51, 21}, {171, 196, 196, 264}, "取消", ""},
};

} // namespace

CDlgUserInfo::CDlgUserInfo(ShellContext& context, const QString& kmid, bool own, QWidget* parent)
    : AccountDialog(own ? QStringLiteral("我的资料") : QStringLiteral("用户资料"), QSize(340, 412), 20, parent),
      m_context(context), m_kmid(kmid.toStdString()), m_own(own)
{
    placeControls(UserInfoControls);
    browser(Browser)->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    for (int id : {ChangePassword, ProtectPassword, Friends, Messages})
        button(id)->setEnabled(own);
    onClick(ChangePassword, [this] { openAddress(EndpointTable::EditUserPswUrl); });
    onClick(ProtectPassword, [this] { openAddress(EndpointTable::ProtectUserPswUrl); });
    onClick(Friends, [this] { emit friendsRequested(); });
    onClick(Messages, [this] { emit messagesRequested(); });
    onClick(Save, [this] { save(); });
    onClick(Cancel, [this] { reject(); });
    // Until the own details are on the page, "确定" would send whatever the
    // page answers: "-1" before it loaded, an earlier user's document after a
    // failed fetch.
    button(Save)->setEnabled(!own);
    connect(browser(Browser), &CExplorer::documentComplete, this, [this](const QUrl& url) {
        if (m_ownDetailsFetched && url.fileName() == QLatin1String("UserInfo.htm"))
            button(Save)->setEnabled(true);
    });
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, folder = m_context.programFolder, kmid = m_kmid] {
            LoginIdentity identity;
            ClientSettings settings;
            return Account(endpoints, identity, settings, folder).fetchUserInfo(kmid);
        },
        [this](bool fetched) { showDetails(fetched); });
}

void CDlgUserInfo::showDetails(bool fetched)
{
    m_ownDetailsFetched = m_own && fetched;
    // What an earlier fetch left may be anybody's details: under "我的资料"
    // the page then says it has none.
    if (m_own && !fetched)
    {
        std::error_code ignored;
        std::filesystem::remove(m_context.programFolder + DetailsDocument, ignored);
    }
    const char* page = m_own ? "XML/UserInfo.htm" : "XML/userinfo2.htm";
    browser(Browser)->navigate(QString::fromStdString(m_context.programFolder + page));
    m_detailsShown = true;
    emit detailsShown(fetched);
}

void CDlgUserInfo::openAddress(EndpointTable::Key key)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(m_context.endpoints.endpoint(key))));
}

void CDlgUserInfo::save()
{
    LoginIdentity& identity = m_context.identity;
    ClientSettings& settings = m_context.settings;
    if (!Account(m_context.endpoints, identity, settings, m_context.programFolder).maySaveUserInfo(m_kmid, m_own)) {
        accept();
        return;
    }
    if (m_saving || !m_ownDetailsFetched)
        return;
    CExplorer* page = browser(Browser);
    // The page draws the document after it loaded: its fields are the
    // person's only once it shows the person's number.
    if (page->callScript(QStringLiteral("ShownField"), {QStringLiteral("KMID")}).toStdString() != m_kmid)
        return;
    const auto field = [page](const char* id) {
        return page->callScript(QStringLiteral("GetFieldValue"), {QString::fromLatin1(id)}).toStdString();
    };
    const std::string nickname = field("nickname");
    const std::string sex = field("UserSex");
    const std::string age = field("Age");
    m_saving = true;
    button(Save)->setEnabled(false);
    PortalCall::run(
        this,
        [endpoints = m_context.endpoints, identity = m_context.identity, folder = m_context.programFolder, nickname,
         sex, age]() mutable {
            ClientSettings unused;
            return Account(endpoints, identity, unused, folder).modifyUserInfo(nickname, sex, age);
        },
        [this](std::string answer) {
            m_saving = false;
            button(Save)->setEnabled(true);
            message(this, QString::fromStdString(answer), applicationTitle());
            accept();
        });
}

} // namespace kembo::client
