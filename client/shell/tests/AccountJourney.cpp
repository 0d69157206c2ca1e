// The account journey: registration, a message to a friend, a comment, a keyword.

#include "JourneyTest.h"
#include "ShownText.h"

namespace kembo::client::test {

void JourneyTest::anAccountOfMyOwn()
{
    RealServers servers;
    QVERIFY2(servers.ready(), "the portal and the tracker did not start");
    InstalledProgram program(servers.portalRoot(), servers.trackerAddress());
    QVERIFY(program.registered());
    ModalAnswerer answerer;
    const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
        QVERIFY(client.windowShows());
        walk({[&] { registerThroughTheWizard(client, servers, answerer); },
              [&] { writeToAFriend(client, servers, answerer); },
              [&] { theFriendReadsIt(client, answerer); },
              [&] { commentUnderThePlayer(client, servers); },
              [&] { subscribeToAKeyword(client, servers, answerer); },
              [&] {
                  answerer.expect(clickButton(CDlgDownloadingTip::OkButton));
                  client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Quit);
              }});
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(status, 0);
    // The one message box on the way: the message went out.
    QStringList boxes;
    for (const ModalAnswerer::Box& box : answerer.boxes())
        boxes << box.text;
    QCOMPARE(boxes, QStringList{QStringLiteral("发送成功！")});
}

void JourneyTest::walkTheWizard(CMorlenPropertySheet& sheet)
{
    QList<CPageRegisterStep*> pages = sheet.findChildren<CPageRegisterStep*>();
    QCOMPARE(pages.size(), 3);
    std::sort(pages.begin(), pages.end(), [](auto* a, auto* b) { return a->step() < b->step(); });
    CMorlenBitmapButton* next = sheet.button(CMorlenPropertySheet::Next);
    QVERIFY(pageShown(pages[0]->browser(), QStringLiteral("Zc1.htm")));
    QVERIFY(QTest::qWaitFor([&] { return !next->isEnabled(); }, WaitMs)); // terms not yet accepted
    QVERIFY(pagesOnScreen(&sheet));
    QVERIFY(!saveScreen(&sheet, QStringLiteral("14-register-terms")).isEmpty());
    QVERIFY(clickInPage(pages[0]->browser(), QStringLiteral("document.getElementById('checkbox')")));
    QVERIFY(QTest::qWaitFor([&] { return next->isEnabled(); }, WaitMs));
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sheet.currentPage() == 1; }, WaitMs));
    CExplorer* form = pages[1]->browser();
    QVERIFY(pageShown(form, QStringLiteral("Zc2.htm")));
    // The form's fields as typed (the page's own inputs, its own choice lists).
    const QString fill = QStringLiteral(
        "document.getElementById('usremail').value = '%1';"
        "document.getElementById('nickname').value = '%2';"
        "document.getElementById('password').value = '%3';"
        "document.getElementById('repeatpassword').value = '%3';"
        "var p = document.getElementById('province'); p.value = '广东'; p.dispatchEvent(new Event('change'));"
        "document.getElementById('city').value = '深圳'; true");
    QVERIFY(pageValue(form, fill.arg(QString::fromUtf8(NewEmail), QString::fromUtf8(NewNickname),
                                     QString::fromUtf8(NewPassword)))
                .toBool());
    QVERIFY(pagesOnScreen(&sheet));
    QVERIFY(!saveScreen(&sheet, QStringLiteral("15-register-form")).isEmpty());
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sheet.currentPage() == 2; }, WaitMs));
    const QString numberScript = QStringLiteral("document.getElementById('newkmid').textContent");
    QVERIFY(QTest::qWaitFor([&] { return !pageValue(pages[2]->browser(), numberScript).toString().isEmpty(); },
                            WaitMs));
    m_newKmid = pageValue(pages[2]->browser(), numberScript).toString().toStdString();
    QVERIFY(pagesOnScreen(&sheet));
    QVERIFY(!saveScreen(&sheet, QStringLiteral("16-register-number")).isEmpty());
    QTest::mouseClick(sheet.button(CMorlenPropertySheet::Finish), Qt::LeftButton);
}

void JourneyTest::registerThroughTheWizard(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
{
    answerer.expect(later([](QWidget* modal) {
        auto* login = qobject_cast<CDlgLogin*>(modal);
        if (!login)
            return;
        QTest::qWaitForWindowExposed(login);
        saveScreen(login, QStringLiteral("13-login"));
        QTest::mouseClick(login->button(CDlgLogin::Register), Qt::LeftButton);
        if (login->isVisible()) // the wizard did not end with a new user
            login->reject();
    }));
    answerer.expect(later([this](QWidget* modal) {
        auto* sheet = qobject_cast<CMorlenPropertySheet*>(modal);
        if (!sheet)
            return;
        walkTheWizard(*sheet);
        if (sheet->isVisible()) // a step failed: end it so the journey can report
            sheet->reject();
    }));
    // Returns when the login dialog has ended (the wizard ran inside it).
    QTest::mouseClick(client.window->button(CKemboDlg::LoginLink), Qt::LeftButton);
    QVERIFY2(!m_newKmid.empty(), "the wizard gave no number");
    if (QTest::currentTestFailed())
        return;
    // The account area shows the newcomer; the portal has the user.
    QCOMPARE(test::shownToolTip(client.window->button(CKemboDlg::UserLink)), QString::fromUtf8(NewNickname));
    QCOMPARE(client.window->button(CKemboDlg::LoginLink)->text(), QStringLiteral("退出"));
    QCOMPARE(portalColumn(servers.portalDatabase(), "SELECT nickname FROM users WHERE kmid = " + m_newKmid +
                                                        " AND email = '" + NewEmail + "'"),
             QStringList{QString::fromUtf8(NewNickname)});
    QVERIFY(!saveScreen(client.window, QStringLiteral("17-registered-and-logged-in")).isEmpty());
    QCOMPARE(answerer.count(), std::size_t(0));
}

void JourneyTest::clickMyKmEntry(RunningClient& client, const QString& caption)
{
    QTest::mouseClick(client.window->button(CKemboDlg::LastTab), Qt::LeftButton);
    CExplorer* subjects = client.browsing->categoryPanel()->subjectBrowser();
    const QString entry = QStringLiteral("[].find.call(document.querySelectorAll('li'),"
                                         "function(e){return e.textContent.trim()==='%1';})")
                              .arg(caption);
    QVERIFY(QTest::qWaitFor([&] { return subjects->hasDocument() && pageValue(subjects, entry + "!==undefined").toBool(); },
                            WaitMs));
    QVERIFY(clickInPage(subjects, entry));
}

void JourneyTest::writeToAFriend(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
{
    bool searched = false;
    bool drawn = false;
    bool typed = false;
    bool sent = false;
    answerer.expect(later([&](QWidget* modal) {
        auto* friends = qobject_cast<CDlgFriendManagement*>(modal);
        if (!friends)
            return;
        CExplorer* list = friends->browser(CDlgFriendManagement::ListBrowser);
        QTest::qWaitFor([&] { return friends->loadsFinished() >= 1; }, WaitMs);
        auto* nickname = static_cast<QLineEdit*>(friends->control(CDlgFriendManagement::NicknameEdit));
        QTest::mouseClick(nickname, Qt::LeftButton);
        nickname->selectAll();
        commitText(nickname, QStringLiteral("韩梅"));
        QTest::keyClick(nickname, Qt::Key_Return);
        const QString row = QStringLiteral("[].find.call(document.querySelectorAll('li.row'),function(e){"
                                           "return e.textContent.indexOf('%1')>=0;})")
                                .arg(QString::fromUtf8(FriendNickname));
        searched = QTest::qWaitFor(
            [&] {
                return friends->loadsFinished() >= 2 && pageShown(list, QStringLiteral("Fr_List.htm")) &&
                       pageValue(list, row + "!==undefined").toBool();
            },
            WaitMs);
        drawn = RunningClient::shows(friends) && pagesOnScreen(friends);
        saveScreen(friends, QStringLiteral("18-friends-search"));
        if (searched && clickInPage(list, row + ".querySelector('[data-part=message]')"))
            sent = QTest::qWaitFor([&] { return answerer.lastText() == QStringLiteral("发送成功！"); }, WaitMs);
        QTest::mouseClick(friends->button(AccountDialog::CloseButton), Qt::LeftButton);
    }));
    answerer.expect(later([&](QWidget* modal) {
        auto* send = qobject_cast<CDlgSendMessage*>(modal);
        if (!send)
            return;
        auto* text = send->findChild<QPlainTextEdit*>(QString::number(CDlgSendMessage::TextEdit));
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
        commitText(text, QString::fromUtf8(MessageText));
        typed = RunningClient::shows(send) && text->toPlainText() == QString::fromUtf8(MessageText);
        send->repaint(); // the typed text on the screen before the picture
        saveScreen(send, QStringLiteral("19-send-message"));
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return !send->isVisible(); }, WaitMs))
            send->reject();
    }));
    clickMyKmEntry(client, QStringLiteral("我的好友"));
    QVERIFY2(QTest::qWaitFor([&] { return searched && !QApplication::activeModalWidget(); }, WaitMs),
             "the friends window did not come, list 韩梅梅 or end");
    QVERIFY2(drawn, "the friends window or its list was not on the screen");
    QVERIFY2(typed, "the send window did not show the typed message");
    QVERIFY2(sent, qPrintable(QStringLiteral("no \"发送成功！\": %1").arg(answerer.lastText())));
    QCOMPARE(portalColumn(servers.portalDatabase(), "SELECT content FROM messages WHERE sender = " + m_newKmid +
                                                        " AND receiver = " + FriendKmid),
             QStringList{QString::fromUtf8(MessageText)});
}

void JourneyTest::theFriendReadsIt(RunningClient& client, ModalAnswerer& answerer)
{
    QTest::mouseClick(client.window->button(CKemboDlg::LoginLink), Qt::LeftButton);
    QCOMPARE(client.window->button(CKemboDlg::LoginLink)->text(), QStringLiteral("登录/注册"));
    answerer.expect(later([](QWidget* modal) {
        auto* login = qobject_cast<CDlgLogin*>(modal);
        if (!login)
            return;
        auto* account = static_cast<QLineEdit*>(login->control(CDlgLogin::AccountEdit));
        auto* password = static_cast<QLineEdit*>(login->control(CDlgLogin::PasswordEdit));
        account->clear();
        QTest::keyClicks(account, QLatin1String(FriendEmail));
        password->clear();
        QTest::keyClicks(password, QLatin1String(FriendPassword));
        QTest::keyClick(password, Qt::Key_Return);
    }));
    // Returns when the login dialog has ended.
    QTest::mouseClick(client.window->button(CKemboDlg::LoginLink), Qt::LeftButton);
    QCOMPARE(test::shownToolTip(client.window->button(CKemboDlg::UserLink)), QString::fromUtf8(FriendNickname));
    QCOMPARE(client.window->button(CKemboDlg::LoginLink)->text(), QStringLiteral("退出"));

    QString shown;
    bool drawn = false;
    answerer.expect(later([&](QWidget* modal) {
        auto* messages = qobject_cast<CDlgMessageManagement*>(modal);
        if (!messages)
            return;
        CExplorer* list = messages->browser(CDlgMessageManagement::ListBrowser);
        const QString texts = QStringLiteral(
            "[].map.call(document.querySelectorAll('li.row'),function(e){return e.innerText;}).join('|')");
        QTest::qWaitFor(
            [&] {
                shown = pageShown(list, QStringLiteral("Dx_List.htm")) ? pageValue(list, texts).toString() : QString();
                return shown.contains(QString::fromUtf8(MessageText));
            },
            WaitMs);
        drawn = RunningClient::shows(messages) && pagesOnScreen(messages);
        saveScreen(messages, QStringLiteral("20-messages-of-the-friend"));
        QTest::mouseClick(messages->button(AccountDialog::CloseButton), Qt::LeftButton);
    }));
    QTest::mouseClick(client.window->button(CKemboDlg::MessagesButton), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, WaitMs));
    QVERIFY2(shown.contains(QString::fromUtf8(MessageText)), qPrintable(shown));
    QVERIFY2(shown.contains(QString::fromUtf8(NewNickname)), qPrintable(shown));
    QVERIFY2(drawn, "the messages window or its list was not on the screen");
}

void JourneyTest::commentUnderThePlayer(RunningClient& client, RealServers& servers)
{
    CDlgRightPart& panel = *client.player;
    QVERIFY(QTest::qWaitFor([&] { return client.listSettled() && firstVideoRow(client.listView()) >= 0; }, WaitMs));
    const int row = firstVideoRow(client.listView());
    QSignalSpy started(&panel, &CDlgRightPart::playerStarted);
    QVERIFY(clickInPage(client.listView(), rowPart(row, "play")));
    QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));
    const std::string videoId = panel.currentVideo().videoid;
    CommentPanel* comments = panel.comments();
    QVERIFY(QTest::qWaitFor([&] { return comments->loadsFinished() >= 1; }, WaitMs));
    const int loads = comments->loadsFinished();

    QWidget* edit = panel.control(CDlgRightPart::CommentEdit);
    QTest::mouseClick(edit, Qt::LeftButton);
    commitText(edit, QString::fromUtf8(CommentText));
    QSignalSpy sent(comments, &CommentPanel::commentSent);
    QTest::mouseClick(panel.control(CDlgRightPart::SendComment), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sent.size() == 1; }, WaitMs));
    QCOMPARE(sent[0][0].toBool(), true);
    QCOMPARE(portalColumn(servers.portalDatabase(), "SELECT content FROM comments WHERE videoid = " + videoId +
                                                        " AND kmid = " + FriendKmid),
             QStringList{QString::fromUtf8(CommentText)});
    // Page 1 again after the reload, the new comment first.
    auto* browser = static_cast<CExplorer*>(panel.control(CDlgRightPart::CommentsBrowser));
    QString first;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     first = comments->loadsFinished() > loads && pageShown(browser, QStringLiteral("CommentList.htm"))
                                 ? pageValue(browser, QStringLiteral("(function(){var e=document.querySelector("
                                                                     "'[data-part=content]');return e?e.innerText:'';})()"))
                                       .toString()
                                 : QString();
                     return first == QString::fromUtf8(CommentText);
                 },
                 WaitMs),
             qPrintable(first));
    QVERIFY(pagesOnScreen(client.window));
    QVERIFY(!saveScreen(client.window, QStringLiteral("21-comment-under-the-player")).isEmpty());
}

void JourneyTest::subscribeToAKeyword(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
{
    QString listed;
    bool drawn = false;
    answerer.expect(later([&](QWidget* modal) {
        auto* setup = qobject_cast<CDlgSubscribeSetup*>(modal);
        if (!setup)
            return;
        CExplorer* page = setup->keywordBrowser();
        pageShown(page, QStringLiteral("subscribeKeywords.htm"));
        QTest::mouseClick(setup->keywordEdit(), Qt::LeftButton);
        commitText(setup->keywordEdit(), QStringLiteral("长城"));
        QTest::mouseClick(setup->addButton(), Qt::LeftButton);
        const QString keywords = QStringLiteral(
            "[].map.call(document.querySelectorAll('[data-part=keyword]'),function(e){return e.textContent;}).join('|')");
        QTest::qWaitFor(
            [&] {
                listed = pageShown(page, QStringLiteral("subscribeKeywords.htm")) ? pageValue(page, keywords).toString()
                                                                                 : QString();
                return listed == QStringLiteral("长城");
            },
            WaitMs);
        drawn = RunningClient::shows(setup) && pagesOnScreen(setup);
        saveScreen(setup, QStringLiteral("22-keywords"));
        QTest::mouseClick(setup->closeButton(), Qt::LeftButton);
    }));
    clickMyKmEntry(client, QStringLiteral("定制设置"));
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty() && !QApplication::activeModalWidget(); }, WaitMs));
    QCOMPARE(listed, QStringLiteral("长城"));
    QVERIFY2(drawn, "the subscription window or its keywords were not on the screen");

    // The subscription's videos, in the book layout's cards.
    const int started = client.browsing->loadsStarted();
    clickMyKmEntry(client, QStringLiteral("我的定制"));
    QStringList titles;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (client.browsing->loadsStarted() == started || !client.listSettled())
                         return false;
                     titles = pageValue(client.listView(),
                                        QStringLiteral("[].map.call(document.querySelectorAll("
                                                       "'#list > li [data-part=title]'),"
                                                       "function(e){return e.textContent.trim();})"))
                                  .toStringList();
                     return !titles.isEmpty();
                 },
                 WaitMs),
             "no videos under 我的定制");
    QVERIFY(servers.portalLog().find("GET /video/dzsearch.asp?keyword=%B3%A4%B3%C7+&page=1") != std::string::npos);
    QVERIFY2(titles.filter(QStringLiteral("长城")).size() == titles.size(), qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY(QTest::qWaitFor([&] { return drawnOnScreen(client.listView()); }, WaitMs));
    QVERIFY(!saveScreen(client.window, QStringLiteral("23-my-subscription")).isEmpty());
}

} // namespace kembo::client::test
