#include "codec/Codec.h"
#include "shell/app/CKemboApp.h"
#include "shell/app/OutsideLink.h"
#include "shell/app/PageLinkGate.h"
#include "shell/tips/CDlgPlayLink.h"
#include "shell/mainwindow/CAboutDlg.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include "ShownText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QScreen>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kembo::client;

/// The main window as a person meets it, without a portal: geometry, the
/// panel toggle, the account area, hand-overs, keys; and screenshots of its
/// looks under the build folder.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    ShellContext m_context;

    void saveDialogShot(QWidget* dialog, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/%1.png").arg(name);
        QVERIFY(dialog->grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    void saveShot(CKemboDlg& window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        // Let the web views paint what they have before the picture.
        QTest::qWait(300);
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/%1.png").arg(name);
        QVERIFY(window.grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    /// An older start's form of a link: GBK with a zero.
    static std::string payloadOf(const char* argument)
    {
        std::string payload = kembo::platform::Codec("GBK").fromUtf8(argument);
        payload.push_back('\0');
        return payload;
    }

private slots:
    void initTestCase()
    {
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_SKIN_LIBRARY));
        m_context.programFolder = m_folder.path().toStdString() + "/";
        // Nothing answers here: banner, logout and message checks fail fast.
        m_context.endpoints = EndpointTable();
    }

    void fullWidthAtStartThenToggles()
    {
        CKemboDlg window(m_context);
        QCOMPARE(window.size(), QSize(CKemboDlg::FullWidth, CKemboDlg::WindowHeight));
        QCOMPARE(window.button(CKemboDlg::PanelToggle)->text(), QStringLiteral("HideRightPart"));
        QVERIFY(!window.control(CKemboDlg::CloseButton)->isVisibleTo(&window));
        QCOMPARE(window.playerPanelArea()->geometry(), QRect(446, 0, 578, 738));
        QCOMPARE(window.listView()->geometry(), QRect(124, 181, 300, 425));
        QCOMPARE(window.control(CKemboDlg::SearchBox)->geometry(), QRect(180, 107, 171, 20));
        QCOMPARE(window.button(1103)->pos(), QPoint(134 + 54 * 2, 39));
        window.show();
        const QPoint at = window.pos();

        QTest::mouseClick(window.button(CKemboDlg::PanelToggle), Qt::LeftButton);
        QCOMPARE(window.size(), QSize(446, 738));
        QCOMPARE(window.pos(), at);
        QVERIFY(window.isNarrow());
        QCOMPARE(window.button(CKemboDlg::PanelToggle)->pictureNumber(ButtonPicture::Normal), 133);
        QCOMPARE(window.button(CKemboDlg::PanelToggle)->pictureNumber(ButtonPicture::Hover), 240);
        QVERIFY(window.control(CKemboDlg::CloseButton)->isVisibleTo(&window));
        QVERIFY(window.control(CKemboDlg::MinimiseButton)->isVisibleTo(&window));

        QTest::mouseClick(window.button(CKemboDlg::PanelToggle), Qt::LeftButton);
        QCOMPARE(window.size(), QSize(1024, 738));
        QCOMPARE(window.button(CKemboDlg::PanelToggle)->pictureNumber(ButtonPicture::Normal), 261);
        QVERIFY(!window.control(CKemboDlg::CloseButton)->isVisibleTo(&window));
    }

    void everyButtonShowsTheHand()
    {
        CKemboDlg window(m_context);
        const auto buttons = window.findChildren<CMorlenBitmapButton*>();
        QVERIFY(buttons.size() >= 20);
        for (const CMorlenBitmapButton* button : buttons)
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }

    void accountLooks()
    {
        CKemboDlg window(m_context);
        auto* user = window.button(CKemboDlg::UserLink);
        auto* login = window.button(CKemboDlg::LoginLink);
        QCOMPARE(user->text(), QStringLiteral("游客"));
        QCOMPARE(user->pos(), QPoint(29, 98));
        QCOMPARE(login->text(), QStringLiteral("登录/注册"));
        QCOMPARE(login->pos(), QPoint(57, 98));

        m_context.identity = {"abcdefghij", "10002", {}};
        window.showLoggedInLook();
        QCOMPARE(user->text(), QStringLiteral("abcdefg"));
        QCOMPARE(kembo::client::test::shownToolTip(user), QStringLiteral("abcdefghij"));
        QCOMPARE(user->pos(), QPoint(25, 98));
        QCOMPARE(login->text(), QStringLiteral("退出"));
        QCOMPARE(login->pos(), QPoint(80, 98));

        QSignalSpy details(&window, &CKemboDlg::userDetailsRequested);
        QTest::mouseClick(user, Qt::LeftButton);
        QCOMPARE(details.count(), 1);
        QCOMPARE(details.first().first().toString(), QStringLiteral("10002"));

        // A nickname is text: its markup is shown, never read.
        for (const char* nickname : {"<img src=\"/dev/zero\">王", "<b>粗</b>&amp;"}) {
            m_context.identity.displayName = nickname;
            window.showLoggedInLook();
            QCOMPARE(kembo::client::test::shownToolTip(user), QString::fromUtf8(nickname));
        }

        QTest::mouseClick(login, Qt::LeftButton); // log out
        QCOMPARE(user->text(), QStringLiteral("游客"));
        QCOMPARE(QString::fromStdString(m_context.identity.kmid), QStringLiteral("0"));
        QSignalSpy loginWanted(&window, &CKemboDlg::loginRequested);
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(loginWanted.count(), 1);
        QTest::mouseClick(user, Qt::LeftButton);
        QCOMPARE(details.count(), 1); // the guest has no details
        QCOMPARE(window.accountArea().loginState(), AccountArea::LoginState::Guest);

        // The state, not the caption, tells a member from a guest: a member
        // may take the guest's name as a nickname.
        m_context.identity = {"游客", "10003", {}};
        window.showLoggedInLook();
        QCOMPARE(window.accountArea().loginState(), AccountArea::LoginState::Member);
        QTest::mouseClick(user, Qt::LeftButton);
        QCOMPARE(details.count(), 2);
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(window.accountArea().loginState(), AccountArea::LoginState::Guest);
        QCOMPARE(loginWanted.count(), 1); // logged out, not asked to log in
    }

    void keysDoNotCloseAndF8LogsIn()
    {
        CKemboDlg window(m_context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy finished(&window, &CKemboDlg::finished);
        QSignalSpy loginWanted(&window, &CKemboDlg::loginRequested);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(window.isVisible());
        QCOMPARE(finished.count(), 0);
        QTest::keyClick(&window, Qt::Key_F8);
        QCOMPARE(loginWanted.count(), 1);
    }

    void startHiddenUntilShownOnPurpose()
    {
        CKemboDlg window(m_context);
        PageLinkGate links(window, m_context);
        window.setStartHidden(true);
        window.show();
        QVERIFY(!window.isVisible());
        CKemboApp::handOver(window, links, {HandOver::Request::Raise, {}}); // "autostart" again: stays in the tray
        QVERIFY(!window.isVisible());
        QSignalSpy plays(&window, &CKemboDlg::playRequested);
        // A link to the portal's own host plays at once; here in an older
        // start's form: GBK with a zero.
        CKemboApp::handOver(window, links, {HandOver::Request::Play, payloadOf("kembo://http://127.0.0.1:8890/视频.flv"),
                                            HandOver::Form::Classic});
        QVERIFY(window.isVisible());
        QVERIFY(!window.isStartHidden());
        QCOMPARE(plays.count(), 1);
        QCOMPARE(plays.first().at(0).toString(), QStringLiteral("http://127.0.0.1:8890/视频.flv"));
        QCOMPARE(plays.first().at(1).toBool(), false);
        QVERIFY(!links.openQuestion());
        // The current form: a file name beyond GBK arrives whole.
        CKemboApp::handOver(window, links, HandOver::forArguments({"/home/u/Kembo Überraschung.mp4"}));
        QCOMPARE(plays.count(), 2);
        QCOMPARE(plays.last().at(0).toString(), QStringLiteral("/home/u/Kembo Überraschung.mp4"));
        QCOMPARE(plays.last().at(1).toBool(), true);

        window.hideToTray();
        QVERIFY(!window.isVisible());
        CKemboApp::handOver(window, links, {HandOver::Request::Show, {}}); // started again without argument
        QVERIFY(window.isVisible());
    }

    void aPageLinkToAnotherHostPlaysOnlyWhenConfirmed()
    {
        CKemboDlg window(m_context);
        PageLinkGate links(window, m_context);
        window.setStartHidden(true);
        window.show();
        QSignalSpy plays(&window, &CKemboDlg::playRequested);
        QSignalSpy asked(&links, &PageLinkGate::questionOpened);
        CKemboApp::handOver(window, links, {HandOver::Request::Play, payloadOf("kembo://http://other.example/a.flv?id=1"),
                                            HandOver::Form::Classic});
        // The window shows with the question over it; nothing plays yet, and
        // the later start has its answer already (the call returned).
        QVERIFY(window.isVisible());
        QCOMPARE(asked.count(), 1);
        QPointer<CDlgPlayLink> question = links.openQuestion();
        QVERIFY(question && question->isVisible());
        QCOMPARE(question->question(), QStringLiteral("播放来自 other.example 的视频？"));
        QCOMPARE(question->parentWidget(), &window);
        QCOMPARE(plays.count(), 0);
        saveDialogShot(question, QStringLiteral("link-question"));
        // Declined: nothing plays.
        QTest::mouseClick(question->button(CDlgPlayLink::CancelButton), Qt::LeftButton);
        QTRY_VERIFY(!question);
        QCOMPARE(plays.count(), 0);

        // A newer link replaces an open question; "播放" plays it through the
        // engine (never directly), whatever form the start gave it.
        links.play({"http://first.example/a.flv", false});
        QPointer<CDlgPlayLink> first = links.openQuestion();
        links.play({"http://second.example/b.flv", false});
        QTRY_VERIFY(!first);
        question = links.openQuestion();
        QVERIFY(question);
        QCOMPARE(question->question(), QStringLiteral("播放来自 second.example 的视频？"));
        QTest::mouseClick(question->button(CDlgPlayLink::PlayButton), Qt::LeftButton);
        QCOMPARE(plays.count(), 1);
        QCOMPARE(plays[0][0].toString(), QStringLiteral("http://second.example/b.flv"));
        QCOMPARE(plays[0][1].toBool(), false);

        // A file given on the command line plays as given, without a question.
        links.play({"/home/u/v.flv", true});
        QCOMPARE(plays.count(), 2);
        QCOMPARE(plays[1][1].toBool(), true);
        QCOMPARE(asked.count(), 3);
    }

    void aLongHostIsNeverClipped()
    {
        CKemboDlg window(m_context);
        window.show();
        const std::string host = "video-archive.of-a-very-long-subdomain.somewhere-far-away.another-example.org";
        CDlgPlayLink question(&window, QString::fromStdString(OutsideLink::question("http://" + host + "/v.flv")));
        question.show();
        QVERIFY(QTest::qWaitForWindowExposed(&question));
        auto* text = question.findChild<QPlainTextEdit*>();
        QVERIFY(text);
        // Every line of the wrapped question lies inside its box.
        const QSizeF used = text->document()->size();
        const int lineHeight = text->fontMetrics().lineSpacing();
        QVERIFY2(used.height() * lineHeight + 2 * text->document()->documentMargin() <= text->height(),
                 qPrintable(QString::number(used.height())));
        QVERIFY(text->toPlainText().contains(QString::fromStdString(host)));
        saveDialogShot(&question, QStringLiteral("link-question-long-host"));
    }

    void closeEndsTheRun()
    {
        CKemboDlg window(m_context);
        QSignalSpy finished(&window, &CKemboDlg::finished);
        window.setQuitConfirmation([] { return false; });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
        window.requestClose();
        QCOMPARE(finished.count(), 0); // declined
        window.setQuitConfirmation([] { return true; });
        window.requestClose();
        QCOMPARE(finished.count(), 1);
    }

    void systemMenuOpensAbout()
    {
        CKemboDlg window(m_context);
        QStringList entries;
        for (const QAction* action : window.systemMenu()->actions())
            if (!action->isSeparator())
                entries << action->text();
        QCOMPARE(entries, (QStringList{"关于 Kembo(&A)...", "最小化(&N)", "最大化(&X)", "关闭(&C)"}));
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!about)
                return;
            for (const QLabel* label : about->findChildren<QLabel*>())
                shown += label->text();
            QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
            about->grab().save(QStringLiteral(KEMBO_SCREENSHOT_DIR "/about.png"));
            about->accept();
        });
        window.systemMenu()->actions().first()->trigger();
        QCOMPARE(shown, QStringLiteral("Kembo Version 1.0"));
    }

    void titleStripDragsTheWindow()
    {
        CKemboDlg window(m_context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (window.screen()->availableGeometry().width() == CKemboDlg::FullWidth)
            QSKIP("a 1024-wide screen never moves the window");
        const QPoint before = window.pos();
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(250, 40), window.mapToGlobal(QPointF(250, 40)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(250, 40));
        QCOMPARE(window.pos(), before + QPoint(50, 30));
        // Below the strip a press moves nothing.
        const QPoint now = window.pos();
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 400));
        QMouseEvent below(QEvent::MouseMove, QPointF(260, 460), window.mapToGlobal(QPointF(260, 460)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &below);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(260, 460));
        QCOMPARE(window.pos(), now);
    }

    void pressOutsideTheListClosesItsMenu()
    {
        const QString page = m_folder.filePath(QStringLiteral("menu.htm"));
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><script>var menuClosings = 0; function hidemenuie5() { menuClosings++; }"
                   "function closedCount() { return String(menuClosings); }</script><body></body></html>");
        file.close();
        CKemboDlg window(m_context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy loaded(window.listView(), &CExplorer::documentComplete);
        window.listView()->navigate(page);
        QVERIFY(loaded.wait(30000));
        QTest::mouseClick(window.control(CKemboDlg::SearchBox), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.listView()->callScript(QStringLiteral("closedCount")), QStringLiteral("1"), 10000);
        QTest::mouseClick(window.button(CKemboDlg::PanelToggle), Qt::RightButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.listView()->callScript(QStringLiteral("closedCount")), QStringLiteral("2"), 10000);
    }

    void screenshots()
    {
        m_context.identity = {LoginIdentity::GuestName, "0", {}};
        CKemboDlg window(m_context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveShot(window, QStringLiteral("main-guest-full"));
        m_context.identity = {"韩梅梅梅梅", "10004", {}};
        window.showLoggedInLook();
        saveShot(window, QStringLiteral("main-member-full"));
        window.togglePanel();
        saveShot(window, QStringLiteral("main-member-narrow"));
        m_context.identity = {LoginIdentity::GuestName, "0", {}};
        window.showGuestLook();
        saveShot(window, QStringLiteral("main-guest-narrow"));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
