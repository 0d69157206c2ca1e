// The evening journey: a first start, browsing, playing, downloading, the tray.

#include "JourneyTest.h"

namespace kembo::client::test {

void JourneyTest::anEveningWithKembo()
{
    RealServers servers;
    QVERIFY2(servers.ready(), "the portal and the tracker did not start");
    InstalledProgram program(servers.portalRoot(), servers.trackerAddress());
    QVERIFY(program.registered());
    ModalAnswerer answerer;
    const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
        walk({[&] { firstStartShowsTheFirstTab(client, servers); },
              [&] { aCategoryAndASearch(client, servers); },
              [&] { playDownloadAndKeep(client, program, answerer); },
              [&] { trayAndQuit(client, answerer); }});
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(status, 0);
    // The portal heard of the end.
    QVERIFY2(servers.portalLog().find("GET /user/logout.asp") != std::string::npos, "no logout request");
    // Nothing along the way needed a message box.
    for (const ModalAnswerer::Box& box : answerer.boxes())
        qWarning("message box: %s: %s", qPrintable(box.caption), qPrintable(box.text));
    QCOMPARE(answerer.count(), std::size_t(0));
}

void JourneyTest::firstStartShowsTheFirstTab(RunningClient& client, RealServers& servers)
{
    QVERIFY(client.windowShows());
    QCOMPARE(client.window->size(), QSize(CKemboDlg::FullWidth, CKemboDlg::WindowHeight));
    QVERIFY(QTest::qWaitFor([&] { return client.listSettled() && rowCount(client.listView()) >= 6; }, WaitMs));
    QCOMPARE(pageLabel(client), QStringLiteral("1/2 "));
    QVERIFY(servers.portalLog().find("GET /video/type.asp?type1=%D7%DB%BA%CF&type2=&page=1") != std::string::npos);
    const QString heading =
        pageValue(client.listView(), QStringLiteral("document.getElementById('heading').textContent")).toString();
    QCOMPARE(heading, QStringLiteral("综合"));
    // The rows carry the portal's thumbnails (pictures from its media).
    QVERIFY(QTest::qWaitFor(
        [&] {
            return pageValue(client.listView(),
                             QStringLiteral("[].filter.call(document.querySelectorAll('li.row img'),"
                                            "function(i){return i.complete&&i.naturalWidth>0;}).length"))
                       .toInt() >= 6;
        },
        WaitMs));
    QVERIFY(!saveScreen(client.window, QStringLiteral("01-first-start")).isEmpty());
}

void JourneyTest::aCategoryAndASearch(RunningClient& client, RealServers& servers)
{
    CExplorer* subjects = client.browsing->categoryPanel()->subjectBrowser();
    QVERIFY(QTest::qWaitFor([&] { return subjects->hasDocument(); }, WaitMs));
    int started = client.browsing->loadsStarted();
    QVERIFY(clickInPage(subjects, QStringLiteral("[].find.call(document.querySelectorAll('li'),"
                                                "function(e){return e.textContent.trim()==='电影';})")));
    QVERIFY(newListShows(client, started, 1));
    QVERIFY(servers.portalLog().find("GET /video/type.asp?type1=%D7%DB%BA%CF&type2=%B5%E7%D3%B0&page=1") !=
            std::string::npos);
    QVERIFY(pageValue(client.listView(), QStringLiteral("document.getElementById('heading').textContent"))
                .toString()
                .contains(QStringLiteral("电影")));
    QVERIFY(!saveScreen(client.window, QStringLiteral("02-category")).isEmpty());

    // Chinese arrives as an input method's commit, as a person's IME
    // gives it; Enter comes from the X keyboard.
    auto* box = static_cast<QLineEdit*>(client.window->control(CKemboDlg::SearchBox));
    client.window->activateWindow();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return box->hasFocus(); }, WaitMs));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("示例视频"));
    QApplication::sendEvent(box, &typed);
    QCOMPARE(box->text(), QStringLiteral("示例视频"));
    started = client.browsing->loadsStarted();
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QVERIFY(newListShows(client, started, 8));
    QVERIFY(servers.portalLog().find("GET /video/search.asp?keyword=%CA%BE%C0%FD%CA%D3%C6%B5&page=1") !=
            std::string::npos);
    QCOMPARE(pageLabel(client), QStringLiteral("1/4 "));
    QVERIFY(!saveScreen(client.window, QStringLiteral("03-search")).isEmpty());
}

void JourneyTest::playDownloadAndKeep(RunningClient& client, InstalledProgram& program, ModalAnswerer& answerer)
{
    CDlgRightPart& panel = *client.player;
    const int row = firstVideoRow(client.listView());
    QVERIFY2(row >= 0, "no video row on the first page of the search");
    const QString title = rowText(client.listView(), row, "title");
    QSignalSpy started(&panel, &CDlgRightPart::playerStarted);
    QVERIFY(clickInPage(client.listView(), rowPart(row, "play")));
    QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));
    const int kind = started[0][1].toInt();
    const std::string videoId = panel.currentVideo().videoid;
    QCOMPARE(QString::fromStdString(panel.currentVideo().title), title);
    MpvPlayer* player = activePlayer(panel, kind);
    // A moving picture: time goes on and frames are drawn.
    QVERIFY(QTest::qWaitFor([&] { return player->position() >= 1.5 && player->framesDrawn() > 10; }, WaitMs));
    QVERIFY(!saveScreen(client.window, QStringLiteral("04-playing")).isEmpty());

    // Into the download list; its tip offers the list, which opens.
    answerer.expect(clickButton(CDlgAddToPlayListTip::ViewListButton));
    QVERIFY(clickInPage(client.listView(), rowPart(row, "download")));
    CDlgDownloadFinished* tip = client.window->findChild<CDlgDownloadFinished*>();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitFor([&] { return RunningClient::shows(tip); }, WaitMs));
    QCOMPARE(tip->videoLine()->text(), QStringLiteral("    %1，已下载完成").arg(title));
    QVERIFY(QTest::qWaitFor([&] { return !tip->isSliding(); }, WaitMs));
    QVERIFY(!saveScreen(tip, QStringLiteral("05-download-finished-tip")).isEmpty());
    // Read and closed with its "X" (it would cover the tray on this bare display).
    QTest::mouseClick(tip->button(CDlgDownloadFinished::CloseButton), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !tip->isVisible(); }, WaitMs));
    QVERIFY(ListDocuments::listContains(program.folder() + ListDocuments::PlayList, "videoid", videoId));
    QVERIFY(QTest::qWaitFor([&] { return client.listSettled() && rowCount(client.listView()) >= 1; }, WaitMs));
    QCOMPARE(rowTitles(client.listView()), QStringList{title});
    QVERIFY(QTest::qWaitFor([&] { return rowText(client.listView(), 0, "status") == QStringLiteral("已完成"); },
                            WaitMs));
    QVERIFY(!saveScreen(client.window, QStringLiteral("06-download-list-view")).isEmpty());
    QVERIFY(largestDataFile(program.folder()) > 100000);

    // Kept as a favourite from the panel; the tip's "收藏夹" shows them.
    answerer.expect(clickButton(CDlgAddFavoriteTip::FavouritesButton));
    QTest::mouseClick(panel.control(CDlgRightPart::FavouriteButton), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return rowTitles(client.listView()) == QStringList{title} && client.listSettled(); },
                            WaitMs));
    QVERIFY(ListDocuments::listContains(program.folder() + ListDocuments::FavoriteList, "videoid", videoId));
    QVERIFY(!saveScreen(client.window, QStringLiteral("07-favourites")).isEmpty());

    // The download list window: the finished job with its label.
    QVERIFY2(downloadListWindowShows(client, answerer, title, QStringLiteral("已完成"),
                                     QStringLiteral("08-download-list-window")),
             "the download list window did not show the finished job");
}

void JourneyTest::trayAndQuit(RunningClient& client, ModalAnswerer& answerer)
{
    TrayIcon& tray = client.window->findChild<DesktopPresence*>()->trayIcon();
    QVERIFY2(QTest::qWaitFor([&] { return !tray.icon()->geometry().isEmpty(); }, WaitMs), "no tray icon");
    const QPoint icon = tray.icon()->geometry().center();
    const QStringList click{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(icon.x()),
                            QString::number(icon.y()), QStringLiteral("click"), QStringLiteral("1")};
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), click), 0);
    QVERIFY(QTest::qWaitFor([&] { return !client.window->isVisible(); }, WaitMs));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), click), 0);
    QVERIFY(QTest::qWaitFor([&] { return client.windowShows(); }, WaitMs));

    // Quit from the menu; the confirmation is answered with 确定.
    answerer.expect(clickButton(CDlgDownloadingTip::OkButton));
    QSignalSpy finished(client.window, &CKemboDlg::finished);
    client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Quit);
    QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, WaitMs));
    QVERIFY(!client.window->isVisible());
}

} // namespace kembo::client::test
