#include "../../service/tests/TempFolder.h"
#include "../../service/tests/WaitScale.h"
#include "../../service/tests/DemoPortal.h"
#include "ModalAnswerer.h"
#include "PageViews.h"
#include "ShownText.h"
#include "../../service/tests/PortalRequestLog.h"
#include "../../service/tests/LoopbackServer.h"

#include "codec/Codec.h"
#include "profile/Profile.h"
#include "service/Account.h"
#include "service/AccountFile.h"
#include "service/MessageStore.h"
#include "shell/account/AccountWindows.h"
#include "shell/mainwindow/BrowseViews.h"
#include "shell/account/CDlgFriendManagement.h"
#include "shell/account/CDlgLogin.h"
#include "shell/account/CDlgMessageManagement.h"
#include "shell/account/CDlgRecommendToFriend.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/account/CDlgSubscribeSetup.h"
#include "shell/account/CDlgUserInfo.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/account/CPageRegisterStep.h"
#include "shell/player/CommentPanel.h"
#include "shell/account/RegistrationWizard.h"
#include "service/ShortNickname.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <Poco/Net/ServerSocket.h>

#include <algorithm>
#include <future>
#include <filesystem>
#include <memory>

using namespace kembo::client;
using kembo::client::test::DemoPortal;
using kembo::client::test::LoopbackServer;
using kembo::client::test::ModalAnswerer;
using kembo::client::test::PortalRequestLog;
using kembo::client::test::TempFolder;

namespace {

/// An answer held back until the test lets it go (at the latest when this
/// ends, so no server thread outlives a failed test).
class LateAnswer
{
public:
    ~LateAnswer() { letGo(); }
    std::shared_future<void> released() const { return m_released; }
    void letGo()
    {
        if (!m_let)
            m_release.set_value();
        m_let = true;
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    bool m_let = false;
};

/// "http://127.0.0.1:<port>/" of a port nothing listens on.
std::string closedRoot()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::uint16_t port = socket.address().port();
    socket.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

} // namespace

/// The account windows against the demo portal in this process: a new
/// user registers through the wizard, logs in typed, finds and adds a
/// friend and writes to her; the friend sees the message arrive, reads,
/// answers and deletes it; a comment in Chinese, paging through twelve;
/// keywords; the windows' messages; screenshots of every window. The test
/// functions run in order and share the portal and the program folder.
class AccountWindowsTest : public QObject
{
    Q_OBJECT

private:
    static inline const int WaitMs = kembo::client::test::scaledWait(20000);
    static constexpr const char* NewEmail = "newcomer@example.com";
    static constexpr const char* NewNickname = "新来的朋友小王";
    static constexpr const char* NewPassword = "secret12";
    static constexpr const char* MessageText = "你好，韩梅梅\n明天见 & 再见";

    TempFolder m_folder;
    TempFolder m_portalData;
    std::unique_ptr<PortalRequestLog> m_log;
    std::unique_ptr<DemoPortal> m_portal;
    ShellContext m_context;
    std::string m_newKmid;

    static QVariant evaluate(CExplorer* view, const QString& script) { return test::evaluate(view, script); }

    /// The page `fileName` has loaded and, for list pages, drawn its rows.
    static bool pageReady(CExplorer* view, const QString& fileName)
    {
        return QTest::qWaitFor(
            [&] {
                return view->hasDocument() && view->url().fileName() == fileName &&
                       evaluate(view, QStringLiteral("document.readyState === 'complete' && "
                                                     "(window.kemboDrawn === true || !document.getElementById('list'))"))
                           .toBool();
            },
            WaitMs);
    }

    static int rows(CExplorer* view)
    {
        return evaluate(view, QStringLiteral("document.querySelectorAll('#list > li').length")).toInt();
    }

    static QString pageText(CExplorer* view)
    {
        return evaluate(view, QStringLiteral("document.body.innerText")).toString();
    }

    /// Sends a command from the page exactly as its own buttons do.
    static void pageSends(CExplorer* view, const QString& pairs)
    {
        evaluate(view, QStringLiteral("Kembo.send(Kembo.commandUrl(%1)); true").arg(pairs));
    }

    /// A window as a person sees it: the web views painted into their places.
    static void shot(QWidget* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        QTest::qWait(300);
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        for (CExplorer* view : window->findChildren<CExplorer*>())
            if (view->isVisibleTo(window) && view->width() > 1)
                painter.drawPixmap(view->mapTo(window, QPoint(0, 0)), view->grab());
        painter.end();
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/account-%1.png").arg(name);
        QVERIFY(picture.save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    static QLineEdit* lineEdit(QWidget* dialog, int id)
    {
        return static_cast<QLineEdit*>(static_cast<AccountDialog*>(dialog)->control(id));
    }

    /// The account window a person opens by `caption`, owned by `owner`.
    std::unique_ptr<QDialog> accountWindowOver(const QString& caption, QWidget* owner)
    {
        if (caption == QStringLiteral("我的好友"))
            return std::make_unique<CDlgFriendManagement>(m_context, owner);
        if (caption == QStringLiteral("站内信息"))
            return std::make_unique<CDlgMessageManagement>(m_context, owner);
        if (caption == QStringLiteral("我的资料"))
            return std::make_unique<CDlgUserInfo>(m_context, QString::fromStdString(m_context.identity.kmid), true,
                                                  owner);
        if (caption == QStringLiteral("定制设置"))
            return std::make_unique<CDlgSubscribeSetup>(m_context, owner);
        return nullptr;
    }

    bool logIn(const std::string& account, const std::string& password)
    {
        Account login(m_context.endpoints, m_context.identity, m_context.settings, m_context.programFolder);
        return login.typedLogin(account, password, false) == Account::Outcome::Accepted;
    }

    std::vector<std::string> requestsSince(std::size_t first) const
    {
        const auto lines = m_log->lines();
        return {lines.begin() + std::min(first, lines.size()), lines.end()};
    }

    bool requested(std::size_t since, const std::string& line) const
    {
        const auto lines = requestsSince(since);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static QString jsString(const QString& value)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    /// Step 2 of a wizard filled by script; province and city chosen.
    static void fillForm(CPageRegisterStep* page, const QString& email, const QString& nickname,
                         const QString& password, const QString& repeated)
    {
        const auto set = [&](const char* id, const QString& value) {
            evaluate(page->browser(),
                     QStringLiteral("document.getElementById('%1').value = %2; true")
                         .arg(QLatin1String(id), jsString(value)));
        };
        set("usremail", email);
        set("nickname", nickname);
        set("password", password);
        set("repeatpassword", repeated);
        evaluate(page->browser(), QStringLiteral("var p = document.getElementById('province'); p.value = '广东';"
                                                 "p.dispatchEvent(new Event('change'));"
                                                 "document.getElementById('city').value = '深圳'; true"));
    }

    /// A wizard on step 2, its form page loaded.
    static void toStepTwo(RegistrationWizard& wizard)
    {
        wizard.sheet().show();
        CExplorer* terms = wizard.page(1)->browser();
        QVERIFY(pageReady(terms, QStringLiteral("Zc1.htm")));
        CMorlenBitmapButton* next = wizard.sheet().button(CMorlenPropertySheet::Next);
        QTRY_VERIFY_WITH_TIMEOUT(!next->isEnabled(), WaitMs); // terms not yet accepted
        evaluate(terms, QStringLiteral("document.getElementById('checkbox').click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), WaitMs);
        next->click();
        QCOMPARE(wizard.sheet().currentPage(), 1);
        QVERIFY(pageReady(wizard.page(2)->browser(), QStringLiteral("Zc2.htm")));
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Kembo")); // as the program names itself
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_STAGE_DIR "/KemboResource.rcc"));
        std::filesystem::copy(KEMBO_STAGE_DIR "/XML", m_folder.path() + "XML",
                              std::filesystem::copy_options::recursive);
        ::setenv("XDG_CONFIG_HOME", (m_portalData.path() + "config").c_str(), 1);
        m_log = std::make_unique<PortalRequestLog>();
        m_portal = std::make_unique<DemoPortal>();
        m_context.programFolder = m_folder.path();
        kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl", m_portal->root());
        m_context.endpoints.load(m_folder.path());
        m_context.settings.autoLogin = 0;
    }

    void cleanupTestCase() { m_portal.reset(); }

    void registrationRefusesWithTheMessagesInTheirOrder_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "" << "" << "" << "Email不能为空!";
        QTest::newRow("bad e-mail") << "@example.com" << "n" << "secret1" << "secret1" << "非法的Email地址!";
        QTest::newRow("no nickname") << "a@b.c" << "" << "secret1" << "secret1" << "昵称不能为空!";
        QTest::newRow("5 characters") << "a@b.c" << "n" << "12345" << "12345" << "密码不能少于6位!";
        QTest::newRow("differ") << "a@b.c" << "n" << "123456" << "123465" << "两次输入的密码不一致!";
        QTest::newRow("taken") << "xiaoming@example.com" << "n" << "123456" << "123456" << "该Email已经注册过了!";
    }
    void registrationRefusesWithTheMessagesInTheirOrder()
    {
        QFETCH(QString, email);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        ModalAnswerer answerer;
        RegistrationWizard wizard(m_context, nullptr);
        toStepTwo(wizard);
        fillForm(wizard.page(2), email, nickname, password, repeated);
        wizard.sheet().button(CMorlenPropertySheet::Next)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), std::size_t(1), WaitMs);
        QCOMPARE(answerer.lastText(), message);
        QCOMPARE(answerer.boxes().back().caption, QStringLiteral("Kembo"));
        QVERIFY(!wizard.page(2)->isRegistering());
        QCOMPARE(wizard.sheet().currentPage(), 1);
    }

    void aNewUserRegistersThroughTheWizard()
    {
        ModalAnswerer answerer;
        RegistrationWizard wizard(m_context, nullptr);
        wizard.sheet().show();
        QVERIFY(pageReady(wizard.page(1)->browser(), QStringLiteral("Zc1.htm")));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.sheet().button(CMorlenPropertySheet::Next)->isEnabled(), WaitMs);
        shot(&wizard.sheet(), QStringLiteral("register-1"));
        toStepTwo(wizard);
        fillForm(wizard.page(2), QString::fromUtf8(NewEmail), QString::fromUtf8(NewNickname),
                 QString::fromUtf8(NewPassword), QString::fromUtf8(NewPassword));
        shot(&wizard.sheet(), QStringLiteral("register-2"));
        const std::size_t before = m_log->size();
        wizard.sheet().button(CMorlenPropertySheet::Next)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.sheet().currentPage(), 2, WaitMs);
        QCOMPARE(answerer.count(), std::size_t(0));
        CExplorer* result = wizard.page(3)->browser();
        QTRY_VERIFY_WITH_TIMEOUT(
            !evaluate(result, QStringLiteral("document.getElementById('newkmid').textContent")).toString().isEmpty(),
            WaitMs);
        m_newKmid = evaluate(result, QStringLiteral("document.getElementById('newkmid').textContent"))
                        .toString()
                        .toStdString();
        QCOMPARE(m_newKmid, std::string("10006"));
        QVERIFY(requested(before, "GET /user/register.asp?Email=newcomer%40example%2Ecom&NickName="
                                  "%D0%C2%C0%B4%B5%C4%C5%F3%D3%D1%D0%A1%CD%F5&password=***&Province=%B9%E3%B6%AB"
                                  "&City=%C9%EE%DB%DA"));
        QVERIFY(!wizard.sheet().button(CMorlenPropertySheet::Back)->isVisible());
        shot(&wizard.sheet(), QStringLiteral("register-3"));
        // "loginkm" is checked on the page: the new number becomes the identity.
        wizard.sheet().button(CMorlenPropertySheet::Finish)->click();
        QCOMPARE(wizard.sheet().result(), int(QDialog::Accepted));
        QCOMPARE(m_context.identity.kmid, m_newKmid);
        QCOMPARE(m_context.identity.displayName, std::string(NewNickname));
        m_context.identity = LoginIdentity{LoginIdentity::GuestName, "0", {}};
    }

    void loginRefusesWithTheMessages_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("line");
        QTest::newRow("no account") << "" << "x" << "帐号不能为空" << "系统提示" << "";
        QTest::newRow("no password") << "10001" << "" << "密码不能为空" << "系统提示" << "";
        QTest::newRow("wrong password") << "10001" << "wrong-one" << "" << "" << "提示：用户名或密码错误，请重新输入";
    }
    void loginRefusesWithTheMessages()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(QString, caption);
        QFETCH(QString, line);
        ModalAnswerer answerer;
        CDlgLogin login(m_context, false);
        login.show();
        QVERIFY(!login.control(CDlgLogin::MessageLine)->isVisible());
        lineEdit(&login, CDlgLogin::AccountEdit)->setText(account);
        lineEdit(&login, CDlgLogin::PasswordEdit)->setText(password);
        QSignalSpy answered(&login, &CDlgLogin::loginAnswered);
        login.button(CDlgLogin::Login)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, WaitMs);
        if (!box.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(answerer.lastText(), box, WaitMs);
        if (!caption.isEmpty())
            QCOMPARE(answerer.boxes().back().caption, caption);
        auto* messageLine = static_cast<QLabel*>(login.control(CDlgLogin::MessageLine));
        QCOMPARE(messageLine->isVisible(), !line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(messageLine->text(), line);
        QVERIFY(login.isVisible());
        QCOMPARE(login.result(), 0);
        if (QTest::currentDataTag() == QByteArray("wrong password"))
            shot(&login, QStringLiteral("login-refused"));
    }

    void theLoginRequiredNoticeShows()
    {
        CDlgLogin login(m_context, true);
        login.show();
        auto* messageLine = static_cast<QLabel*>(login.control(CDlgLogin::MessageLine));
        QVERIFY(messageLine->isVisible());
        QCOMPARE(messageLine->text(), QStringLiteral("提示：请您先免费注册登陆后使用此功能"));
        shot(&login, QStringLiteral("login-required"));
    }

    void theNewUserLogsInTypedAndTheAccountAreaShowsTheShortNickname()
    {
        QVERIFY(!m_newKmid.empty());
        CKemboDlg window(m_context);
        BrowseViews views(window, m_context);
        AccountWindows account(window, views, m_context);
        window.show();
        ModalAnswerer answerer;
        bool typed = false;
        answerer.expect([&](QWidget* modal) {
            auto* login = qobject_cast<CDlgLogin*>(modal);
            QVERIFY(login);
            QTest::keyClicks(lineEdit(login, CDlgLogin::AccountEdit), QString::fromUtf8(NewEmail));
            QTest::keyClicks(lineEdit(login, CDlgLogin::PasswordEdit), QString::fromUtf8(NewPassword));
            shot(login, QStringLiteral("login"));
            QTest::keyClick(lineEdit(login, CDlgLogin::PasswordEdit), Qt::Key_Return);
            typed = true;
        });
        window.button(CKemboDlg::LoginLink)->click(); // returns when the dialog has ended
        QVERIFY(typed);
        QCOMPARE(m_context.identity.kmid, m_newKmid);
        const QString shortName =
            QString::fromStdString(shortNickname(NewNickname, kembo::platform::Codec::ansi()));
        QVERIFY(shortName.size() < QString::fromUtf8(NewNickname).size());
        QCOMPARE(window.button(CKemboDlg::UserLink)->text(), shortName);
        QCOMPARE(test::shownToolTip(window.button(CKemboDlg::UserLink)), QString::fromUtf8(NewNickname));
        QCOMPARE(window.button(CKemboDlg::LoginLink)->text(), QStringLiteral("退出"));
    }

    void theStoredAccountLogsInAtStart()
    {
        // The typed login above wrote the account file.
        m_context.identity = LoginIdentity{LoginIdentity::GuestName, "0", {}};
        m_context.settings.autoLogin = 1;
        CKemboDlg window(m_context);
        BrowseViews views(window, m_context);
        AccountWindows account(window, views, m_context);
        QSignalSpy finished(&account, &AccountWindows::autoLoginFinished);
        account.startAutoLogin();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
        m_context.settings.autoLogin = 0;
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(m_context.identity.kmid, m_newKmid);
        QCOMPARE(window.button(CKemboDlg::LoginLink)->text(), QStringLiteral("退出"));
        QCOMPARE(test::shownToolTip(window.button(CKemboDlg::UserLink)), QString::fromUtf8(NewNickname));
    }

    void ownDetailsAreShownAndSaved()
    {
        ModalAnswerer answerer;
        CDlgUserInfo details(m_context, QString::fromStdString(m_newKmid), true);
        details.show();
        // Before the page shows the details, "确定" would send what the page answers ("-1").
        QVERIFY(!details.button(CDlgUserInfo::Save)->isEnabled());
        QVERIFY(pageReady(details.browser(CDlgUserInfo::Browser), QStringLiteral("UserInfo.htm")));
        QTRY_VERIFY_WITH_TIMEOUT(details.button(CDlgUserInfo::Save)->isEnabled(), WaitMs);
        CExplorer* page = details.browser(CDlgUserInfo::Browser);
        QCOMPARE(page->callScript(QStringLiteral("GetFieldValue"), {QStringLiteral("nickname")}),
                 QString::fromUtf8(NewNickname));
        for (int id : {CDlgUserInfo::ChangePassword, CDlgUserInfo::ProtectPassword, CDlgUserInfo::Friends,
                       CDlgUserInfo::Messages})
            QVERIFY(details.button(id)->isEnabled());
        shot(&details, QStringLiteral("details-own"));
        evaluate(page, QStringLiteral("document.getElementById('Age').value = '23'; true"));
        details.button(CDlgUserInfo::Save)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.lastText(), QStringLiteral("修改成功！"), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!details.isVisible(), WaitMs);

        CDlgUserInfo other(m_context, QStringLiteral("10004"), false);
        other.show();
        QVERIFY(pageReady(other.browser(CDlgUserInfo::Browser), QStringLiteral("userinfo2.htm")));
        QVERIFY(pageText(other.browser(CDlgUserInfo::Browser)).contains(QStringLiteral("韩梅梅")));
        for (int id : {CDlgUserInfo::ChangePassword, CDlgUserInfo::ProtectPassword, CDlgUserInfo::Friends,
                       CDlgUserInfo::Messages})
            QVERIFY(!other.button(id)->isEnabled());
        shot(&other, QStringLiteral("details-other"));
    }

    void ownDetailsCannotBeSavedAfterAFailedFetch()
    {
        // The details file holds somebody else's data (韩梅梅's, shown above),
        // and the portal does not answer.
        TempFolder offline;
        kembo::platform::Profile::writeString(EndpointTable::path(offline.path()), "URL", "RootUrl", closedRoot());
        ShellContext context = m_context;
        context.endpoints.load(offline.path());
        CDlgUserInfo details(context, QString::fromStdString(m_newKmid), true);
        QSignalSpy shown(&details, &CDlgUserInfo::detailsShown);
        details.show();
        QVERIFY(!details.button(CDlgUserInfo::Save)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, WaitMs);
        QCOMPARE(shown[0][0].toBool(), false);
        QVERIFY(pageReady(details.browser(CDlgUserInfo::Browser), QStringLiteral("UserInfo.htm")));
        QVERIFY(!details.button(CDlgUserInfo::Save)->isEnabled());
        QVERIFY(!pageText(details.browser(CDlgUserInfo::Browser)).contains(QStringLiteral("韩梅梅")));
        shot(&details, QStringLiteral("details-not-fetched"));
    }

    void aLateAutoLoginNeverReplacesALoginByHand()
    {
        // A portal that answers the stored account's login only when let go,
        // any other login at once.
        LoopbackServer portal;
        LateAnswer late;
        portal.answer("/user/login.asp", [released = late.released()](const std::string& target) {
            LoopbackServer::Reply reply;
            if (target.find("username=stored") == std::string::npos) {
                reply.body = "OK\r\nby-hand\r\n20002\r\n";
                return reply;
            }
            released.wait();
            reply.body = "OK\r\nstored-one\r\n20001\r\n";
            return reply;
        });
        TempFolder folder;
        kembo::platform::Profile::writeString(EndpointTable::path(folder.path()), "URL", "RootUrl", portal.root());
        ShellContext context;
        context.programFolder = folder.path();
        context.endpoints.load(folder.path());
        context.settings.autoLogin = 1;
        QVERIFY(AccountFile::write(folder.path(), "stored", "secret"));
        CKemboDlg window(context);
        BrowseViews views(window, context);
        AccountWindows account(window, views, context);
        window.show();
        QSignalSpy finished(&account, &AccountWindows::autoLoginFinished);
        account.startAutoLogin();
        QTRY_VERIFY_WITH_TIMEOUT(!portal.requests().empty(), WaitMs); // the start-up login is on its way

        ModalAnswerer answerer;
        answerer.expect([&](QWidget* modal) {
            auto* login = qobject_cast<CDlgLogin*>(modal);
            QVERIFY(login);
            QTest::keyClicks(lineEdit(login, CDlgLogin::AccountEdit), QStringLiteral("hand"));
            QTest::keyClicks(lineEdit(login, CDlgLogin::PasswordEdit), QStringLiteral("secret"));
            QTest::keyClick(lineEdit(login, CDlgLogin::PasswordEdit), Qt::Key_Return);
        });
        window.button(CKemboDlg::LoginLink)->click(); // returns when the dialog has ended
        QCOMPARE(context.identity.kmid, std::string("20002"));

        late.letGo();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WaitMs);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(context.identity.kmid, std::string("20002"));
        QCOMPARE(test::shownToolTip(window.button(CKemboDlg::UserLink)), QStringLiteral("by-hand"));
    }

    void searchAUserAndAddHerAsAFriend()
    {
        ModalAnswerer answerer;
        CDlgFriendManagement friends(m_context);
        friends.show();
        CExplorer* list = friends.browser(CDlgFriendManagement::ListBrowser);
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 1, WaitMs);
        QVERIFY(pageReady(list, QStringLiteral("Fr_List.htm")));
        QCOMPARE(rows(list), 0); // a new user has no friends yet
        shot(&friends, QStringLiteral("friends-empty"));

        auto* nickname = lineEdit(&friends, CDlgFriendManagement::NicknameEdit);
        QCOMPARE(nickname->text(), QStringLiteral("输入昵称"));
        nickname->setText(QStringLiteral("韩梅"));
        const std::size_t before = m_log->size();
        QTest::keyClick(nickname, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 2, WaitMs);
        QVERIFY(requested(before, "GET /user/suser.asp?userNickName=%BA%AB%C3%B7&page=1"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(list), 1, WaitMs);
        QVERIFY(pageText(list).contains(QStringLiteral("韩梅梅")));

        pageSends(list, QStringLiteral("[['addederid', '10004'], ['action', '加为好友']]"));
        QTRY_COMPARE_WITH_TIMEOUT(friends.actionsFinished(), 1, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.lastText(), QStringLiteral("添加好友成功！"), WaitMs);

        friends.button(CDlgFriendManagement::OwnFriends)->click();
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 3, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rows(list), 1, WaitMs);
        QVERIFY(pageText(list).contains(QStringLiteral("韩梅梅")));
        shot(&friends, QStringLiteral("friends"));
    }

    void allUsersPageAndStopAtTheirEnds()
    {
        CDlgFriendManagement friends(m_context);
        friends.show();
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 1, WaitMs);
        friends.button(CDlgFriendManagement::AllUsers)->click();
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 2, WaitMs);
        QCOMPARE(friends.paging().pageCount(), 1); // six users, eight a page
        const std::size_t before = m_log->size();
        for (int id : {CDlgFriendManagement::FirstPage, CDlgFriendManagement::PreviousPage,
                       CDlgFriendManagement::NextPage, CDlgFriendManagement::LastPage})
            friends.button(id)->click();
        QTest::qWait(300);
        QCOMPARE(m_log->size(), before);
        QCOMPARE(static_cast<QLabel*>(friends.control(CDlgFriendManagement::PageLabel))->text(),
                 QStringLiteral("1/1 "));
        QVERIFY(pageReady(friends.browser(CDlgFriendManagement::ListBrowser), QStringLiteral("Fr_List.htm")));
        QCOMPARE(rows(friends.browser(CDlgFriendManagement::ListBrowser)), 6);
        shot(&friends, QStringLiteral("friends-all"));
    }

    void aMessageWithALineBreakAndAnAmpersandGoesOut()
    {
        ModalAnswerer answerer;
        CDlgFriendManagement friends(m_context);
        friends.show();
        CExplorer* list = friends.browser(CDlgFriendManagement::ListBrowser);
        QTRY_COMPARE_WITH_TIMEOUT(friends.loadsFinished(), 1, WaitMs);
        QVERIFY(pageReady(list, QStringLiteral("Fr_List.htm")));
        bool written = false;
        answerer.expect([&](QWidget* modal) {
            auto* send = qobject_cast<CDlgSendMessage*>(modal);
            QVERIFY(send);
            QCOMPARE(static_cast<QLabel*>(send->control(CDlgSendMessage::Heading))->text(),
                     QStringLiteral("给 韩梅梅 发送信息："));
            auto* text = send->findChild<QPlainTextEdit*>(QString::number(CDlgSendMessage::TextEdit));
            // Chinese goes in as an input method commits it; the keys are real.
            text->insertPlainText(QStringLiteral("你好，韩梅梅"));
            QTest::keyClick(text, Qt::Key_Return);
            text->insertPlainText(QStringLiteral("明天见 & 再见"));
            shot(send, QStringLiteral("send-message"));
            QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
            written = true;
        });
        const std::size_t before = m_log->size();
        pageSends(list, QStringLiteral("[['receiverid', '10004'], ['nikename', '韩梅梅'], ['action', '发送短信']]"));
        QTRY_VERIFY_WITH_TIMEOUT(written, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.lastText(), QStringLiteral("发送成功！"), WaitMs);
        const std::string sent = "GET /message/send.asp?senderid=" + m_newKmid +
                                 "&content=%C4%E3%BA%C3%A3%AC%BA%AB%C3%B7%C3%B7%0D%0A%C3%F7%CC%EC%BC%FB+%26+%D4%D9%BC%FB"
                                 "&receiverid=10004&title=%CE%DE";
        QVERIFY2(requested(before, sent), requestsSince(before).empty() ? "no request" : requestsSince(before).back().c_str());
    }

    void anOverLongMessageIsRefusedAndKept()
    {
        ModalAnswerer answerer;
        CDlgSendMessage send(m_context, QStringLiteral("10004"), QStringLiteral("韩梅梅"));
        send.show();
        auto* text = send.findChild<QPlainTextEdit*>(QString::number(CDlgSendMessage::TextEdit));
        text->setPlainText(QString(255, QChar(0x4E2D)) + QStringLiteral("\nab")); // 510 + 2 + 2 = 514 bytes
        const std::size_t before = m_log->size();
        send.button(CDlgSendMessage::Send)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), std::size_t(1), WaitMs);
        QCOMPARE(answerer.lastText(), QStringLiteral("最多只能发送512字节的信息"));
        QCOMPARE(answerer.boxes().back().caption, QStringLiteral("提示"));
        QVERIFY(send.isVisible());
        QCOMPARE(text->toPlainText().size(), 258);
        QCOMPARE(m_log->size(), before);
    }

    void theFriendSeesItArriveBlinkReadsRepliesAndDeletes()
    {
        // A second message, so that both delete buttons have one to take.
        QVERIFY(MessageStore(m_context.endpoints, m_context.programFolder)
                    .sendMessage(m_newKmid, "10004", "第二条")
                    .has_value());
        QVERIFY(logIn("hanmeimei@example.com", "hanmei123"));
        CKemboDlg window(m_context);
        window.show();
        window.showLoggedInLook(); // the check starts at once, then every 180 s
        QTRY_VERIFY_WITH_TIMEOUT(window.isMessageBlinking(), WaitMs);
        QSignalSpy wanted(&window, &CKemboDlg::messagesRequested);
        window.button(CKemboDlg::MessagesButton)->click();
        QCOMPARE(wanted.count(), 1);
        QVERIFY(!window.isMessageBlinking());

        ModalAnswerer answerer;
        CDlgMessageManagement messages(m_context);
        messages.show();
        CExplorer* list = messages.browser(CDlgMessageManagement::ListBrowser);
        QTRY_VERIFY_WITH_TIMEOUT(messages.fetchedAtStart() >= 0, WaitMs);
        QVERIFY(pageReady(list, QStringLiteral("Dx_List.htm")));
        const int before = rows(list);
        QVERIFY(before >= 2); // both of ours
        const QString text = evaluate(list, QStringLiteral(
            "Array.from(document.querySelectorAll('[data-part=content]')).map(e => e.innerText).join('|')")).toString();
        QVERIFY2(text.contains(QStringLiteral("你好，韩梅梅\n明天见 & 再见")), qPrintable(text));
        // Select our first message as a click would.
        const QString selectFirst = QStringLiteral(
            "var r = Array.from(document.querySelectorAll('#list > li')).filter("
            "e => e.innerText.indexOf('明天见') >= 0); r[0].click(); true");
        evaluate(list, selectFirst);
        QCOMPARE(list->callScript(QStringLiteral("GetKMID")), QString::fromStdString(m_newKmid));
        shot(&messages, QStringLiteral("messages"));

        bool replied = false;
        answerer.expect([&](QWidget* modal) {
            auto* send = qobject_cast<CDlgSendMessage*>(modal);
            QVERIFY(send);
            QCOMPARE(static_cast<QLabel*>(send->control(CDlgSendMessage::Heading))->text(),
                     QStringLiteral("给 %1 发送信息：").arg(QString::fromUtf8(NewNickname)));
            auto* edit = send->findChild<QPlainTextEdit*>(QString::number(CDlgSendMessage::TextEdit));
            edit->insertPlainText(QStringLiteral("收到，明天见！"));
            send->button(CDlgSendMessage::Send)->click();
            replied = true;
        });
        messages.button(CDlgMessageManagement::Reply)->click();
        QVERIFY(replied);
        QCOMPARE(answerer.lastText(), QStringLiteral("发送成功！"));

        evaluate(list, selectFirst);
        messages.button(CDlgMessageManagement::Delete)->click();
        QVERIFY(pageReady(list, QStringLiteral("Dx_List.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(list), before - 1, WaitMs);
        QVERIFY(!pageText(list).contains(QStringLiteral("明天见 & 再见")));

        // The page's own delete command, then the whole store.
        pageSends(list, QStringLiteral("[['msgid', document.querySelector('#list > li').dataset.msgid], "
                                       "['action', '删除消息']]"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(list), before - 2, WaitMs);
        messages.button(CDlgMessageManagement::DeleteAll)->click();
        QVERIFY(pageReady(list, QStringLiteral("Dx_List.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(list), 0, WaitMs);
        shot(&messages, QStringLiteral("messages-empty"));

        // The newcomer finds the answer.
        QVERIFY(logIn(NewEmail, NewPassword));
        TempFolder elsewhere;
        MessageStore store(m_context.endpoints, elsewhere.path());
        QCOMPARE(store.fetchNewMessages(m_newKmid), 1);
    }

    void commentsInChinesePageAndReload()
    {
        QWidget panel;
        panel.setFixedSize(320, 420);
        auto* comments = new CExplorer(&panel);
        comments->setGeometry(0, 0, 320, 300);
        auto* commands = new CExplorer(&panel);
        commands->setGeometry(0, 0, 1, 1);
        commands->hide();
        auto* previous = new QPushButton(QStringLiteral("上一页"), &panel);
        previous->setGeometry(0, 304, 60, 24);
        auto* next = new QPushButton(QStringLiteral("下一页"), &panel);
        next->setGeometry(64, 304, 60, 24);
        auto* edit = new QPlainTextEdit(&panel);
        edit->setGeometry(0, 332, 250, 80);
        auto* send = new QPushButton(QStringLiteral("发表评论"), &panel);
        send->setGeometry(254, 332, 66, 24);
        CommentPanel board(m_context, {comments, commands, previous, next, send, edit});
        // The page's requests for a person's windows are answered as in the program.
        CKemboDlg window(m_context);
        BrowseViews views(window, m_context);
        AccountWindows account(window, views, m_context);
        account.answerComments(board);
        panel.show();

        const std::size_t before = m_log->size();
        previous->click(); // nothing played yet: nothing to page
        QCOMPARE(board.loadsStarted(), 0);
        board.loadComments("1");
        QTRY_COMPARE_WITH_TIMEOUT(board.loadsFinished(), 1, WaitMs);
        QCOMPARE(board.pageCount(), 2);
        QVERIFY(pageReady(comments, QStringLiteral("CommentList.htm")));
        QCOMPARE(rows(comments), 8);
        previous->click(); // on page 1
        QCOMPARE(board.loadsStarted(), 1);
        next->click();
        QTRY_COMPARE_WITH_TIMEOUT(board.loadsFinished(), 2, WaitMs);
        QCOMPARE(board.page(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(rows(comments), 4, WaitMs);
        next->click(); // on the last page
        QCOMPARE(board.loadsStarted(), 2);
        QVERIFY(requested(before, "GET /video/commentlist.asp?id=1&page=2"));

        edit->insertPlainText(QStringLiteral("长城真壮观"));
        QTest::keyClick(edit, Qt::Key_Return);
        edit->insertPlainText(QStringLiteral("下次再来 & 拍照"));
        QSignalSpy sent(&board, &CommentPanel::commentSent);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, WaitMs);
        QCOMPARE(sent.first().first().toBool(), true);
        QVERIFY(edit->toPlainText().isEmpty());
        // One second later page 1 comes again, the new comment first.
        QTRY_COMPARE_WITH_TIMEOUT(board.loadsFinished(), 3, WaitMs);
        QCOMPARE(board.page(), 1);
        QVERIFY(pageReady(comments, QStringLiteral("CommentList.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(comments, QStringLiteral("document.querySelector('[data-part=content]').innerText")).toString(),
            QStringLiteral("长城真壮观\n下次再来 & 拍照"), WaitMs);
        QVERIFY(requested(before, "GET /video/comment.asp?videoid=1&content=%B3%A4%B3%C7%D5%E6%D7%B3%B9%DB"
                                  "%0D%0A%CF%C2%B4%CE%D4%D9%C0%B4+%26+%C5%C4%D5%D5&commentKMID=" + m_newKmid));
        shot(&panel, QStringLiteral("comments"));

        ModalAnswerer answerer;
        edit->setPlainText(QString(255, QChar(0x8BC4)) + QStringLiteral("ab")); // 512 bytes
        send->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), std::size_t(1), WaitMs);
        QCOMPARE(answerer.lastText(), QStringLiteral("最多只能发送512字节的留言"));
        QCOMPARE(answerer.boxes().back().caption, QStringLiteral("提示"));
        QCOMPARE(edit->toPlainText().size(), 257);

        // The comment page's commands with their exact words.
        bool addressed = false;
        answerer.expect([&](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgSendMessage*>(modal);
            QVERIFY(dialog);
            QCOMPARE(static_cast<QLabel*>(dialog->control(CDlgSendMessage::Heading))->text(),
                     QStringLiteral("给 小明 发送信息："));
            addressed = true;
            dialog->reject();
        });
        pageSends(comments, QStringLiteral("[['id', '10001'], ['action', '发送信息'], ['SenderNickname', '小明']]"));
        QTRY_VERIFY_WITH_TIMEOUT(addressed, WaitMs);
        pageSends(comments, QStringLiteral("[['id', '10001'], ['action', '和为好友']]"));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.lastText(), QStringLiteral("添加好友成功！"), WaitMs);
    }

    void aChineseKeywordIsAddedAndDeletedAndMyListFollows()
    {
        ModalAnswerer answerer;
        CKemboDlg window(m_context);
        BrowseViews views(window, m_context);
        CDlgSubscribeSetup setup(m_context);
        setup.show();
        CExplorer* page = setup.keywordBrowser();
        QVERIFY(pageReady(page, QStringLiteral("subscribeKeywords.htm")));
        QCOMPARE(rows(page), 0);

        setup.keywordEdit()->setText(QStringLiteral("长 城"));
        setup.addButton()->click();
        QCOMPARE(answerer.lastText(), QStringLiteral("关键字中不能含有空格和TAB!"));
        QCOMPARE(setup.keywordEdit()->text(), QStringLiteral("长 城"));

        setup.keywordEdit()->setText(QStringLiteral("  长城 "));
        QTest::keyClick(setup.keywordEdit(), Qt::Key_Return);
        QVERIFY(setup.isVisible());
        QVERIFY(setup.keywordEdit()->text().isEmpty());
        QVERIFY(pageReady(page, QStringLiteral("subscribeKeywords.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(page), 1, WaitMs);
        QCOMPARE(evaluate(page, QStringLiteral("document.querySelector('[data-part=keyword]').textContent")).toString(),
                 QStringLiteral("长城"));
        shot(&setup, QStringLiteral("keywords"));

        std::size_t before = m_log->size();
        views.openCategory("我的定制");
        QTRY_VERIFY_WITH_TIMEOUT(requested(before, "GET /video/dzsearch.asp?keyword=%B3%A4%B3%C7+&page=1"), WaitMs);

        // The page's delete button opens its command as a new window; the
        // browser hands the keyword percent-encoded.
        evaluate(page, QStringLiteral("document.querySelector('[data-part=delete]').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(page), 0, WaitMs);
        QVERIFY(pageReady(page, QStringLiteral("subscribeKeywords.htm")));
        shot(&setup, QStringLiteral("keywords-empty"));
        before = m_log->size();
        views.openCategory("我的定制");
        QTRY_VERIFY_WITH_TIMEOUT(requested(before, "GET /video/dzsearch.asp?keyword=&page=1"), WaitMs);
    }

    /// The account windows with pages, run as the main window runs them
    /// (exec over their owner): once their pages are drawn they are still
    /// the application's modal window, and a click on the window below them
    /// does not reach it (it does once the window is closed).
    void aWindowWithPagesBlocksTheWindowBelow_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* window : {"我的好友", "站内信息", "我的资料", "定制设置"})
            QTest::newRow(window) << QString::fromUtf8(window);
    }
    void aWindowWithPagesBlocksTheWindowBelow()
    {
        QFETCH(QString, window);
        if (m_context.identity.isGuest())
            QVERIFY(logIn("xiaoming@example.com", "xiaoming1"));
        QWidget below;
        below.resize(400, 300);
        QPushButton button(QStringLiteral("下载列表"), &below);
        button.setGeometry(10, 10, 120, 30);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        const auto clickBelow = [&] {
            QTest::mouseClick(below.windowHandle(), Qt::LeftButton, {}, button.geometry().center());
        };

        std::unique_ptr<QDialog> dialog = accountWindowOver(window, &below);
        QVERIFY(dialog);
        bool drawn = false;
        QWidget* modal = nullptr;
        QTimer::singleShot(0, dialog.get(), [&] {
            drawn = QTest::qWaitFor(
                [&] {
                    const QList<CExplorer*> views = dialog->findChildren<CExplorer*>();
                    return std::all_of(views.begin(), views.end(),
                                       [](CExplorer* view) { return !view->isVisible() || view->hasDocument(); });
                },
                WaitMs);
            modal = QApplication::activeModalWidget();
            clickBelow();
            dialog->reject();
        });
        dialog->exec();
        QVERIFY2(drawn, "the window's pages did not load");
        QCOMPARE(modal, dialog.get());
        QCOMPARE(clicked.size(), 0);
        clickBelow();
        QCOMPARE(clicked.size(), 1);
    }

    void theRecommendationConfirmationCarriesItsPicture()
    {
        CDlgRecommendToFriend confirmation;
        confirmation.show();
        QCOMPARE(confirmation.size(), QSize(236, 143));
        QCOMPARE(confirmation.okButton()->pos(), QPoint(151, 112));
        QCOMPARE(confirmation.closeButton()->pos(), QPoint(215, 7));
        shot(&confirmation, QStringLiteral("recommend"));
        confirmation.okButton()->click();
        QCOMPARE(confirmation.result(), int(QDialog::Accepted));
        confirmation.show();
        confirmation.closeButton()->click();
        QCOMPARE(confirmation.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(AccountWindowsTest)
#include "AccountWindowsTest.moc"
