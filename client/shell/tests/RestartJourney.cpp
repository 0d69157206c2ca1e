// The restart journey: killed while downloading, started again, a link handed over.

#include "JourneyTest.h"

namespace kembo::client::test {

void JourneyTest::killedWhileDownloadingItComesBack()
{
    RealServers servers;
    QVERIFY2(servers.ready(), "the portal and the tracker did not start");
    kembo::test::TestOrigin origin;
    kembo::test::OriginResource slow;
    slow.size = SlowVideoBytes;
    slow.bytesPerSecond = SlowVideoBytes / 40;
    origin.setResource("/slow.flv", slow);
    ScriptedPortal portal;
    portal.answerLists(ScriptedPortal::xml(videoListDocument({{SlowTitle, "9001", origin.url("/slow.flv")}})));
    // The advertisements as the demo portal has them.
    for (const char* advertisement : {"ad/banner.asp", "ad/word.asp"})
    {
        std::string type;
        const std::string page = loopbackGet(servers.portalRoot() + advertisement, type);
        QVERIFY(!page.empty());
        portal.answer(std::string("/") + advertisement, {200, page, type});
    }
    InstalledProgram program(portal.root(), servers.trackerAddress());
    QVERIFY(program.registered());

    // The first life: a process of its own adds the video and is killed
    // once the download list shows it partly downloaded.
    kembo::test::ChildProcess::Output output;
    output.captureStdout = true;
    output.stderrPath = program.file("first-life.log");
    kembo::test::ChildProcess first(
        {QCoreApplication::applicationFilePath().toStdString(), FirstLifeOption, program.folder()}, output);
    int percentAtKill = -1;
    while (percentAtKill < 0)
    {
        const std::optional<std::string> line = first.readLine(std::chrono::milliseconds(WaitMs));
        QVERIFY2(line, "the first life said nothing more");
        int percent = 0;
        if (std::sscanf(line->c_str(), "downloaded %d", &percent) == 1 && percent >= 10)
            percentAtKill = percent;
    }
    first.kill();
    QVERIFY2(percentAtKill < 90, "the download finished before the kill");
    const std::size_t requestsBefore = origin.rangesSeen().size();

    ModalAnswerer answerer;
    const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
        // The download list as it was left, picked up where it stopped.
        client.window->button(CKemboDlg::DownloadListButton)->click();
        QVERIFY(QTest::qWaitFor([&] { return client.listSettled() && rowCount(client.listView()) == 1; }, WaitMs));
        QCOMPARE(rowTitles(client.listView()), QStringList{QString::fromUtf8(SlowTitle)});
        int firstPercent = -1;
        QString status;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         status = rowText(client.listView(), 0, "status");
                         return std::sscanf(status.toUtf8().constData(), "已下载 %d", &firstPercent) == 1;
                     },
                     WaitMs),
                 qPrintable(status));
        QVERIFY2(firstPercent >= percentAtKill, qPrintable(QStringLiteral("%1 %, killed at %2 %")
                                                               .arg(firstPercent)
                                                               .arg(percentAtKill)));
        QVERIFY(!saveScreen(client.window, QStringLiteral("09-download-list-after-restart")).isEmpty());
        // Restored jobs wait for the person: "开始" goes on from there.
        QSignalSpy commands(client.window, &CKemboDlg::pageCommand);
        QVERIFY(clickInPage(client.listView(), rowPart(0, "start")));
        QVERIFY(QTest::qWaitFor([&] { return !commands.isEmpty(); }, WaitMs));
        QVERIFY2(commands.last()[0].toString().endsWith(QStringLiteral("action=开始")),
                 qPrintable(commands.last()[0].toString()));
        QVERIFY2(downloadListWindowShows(client, answerer, QString::fromUtf8(SlowTitle), QStringLiteral("下载中"),
                                         QStringLiteral("10-download-list-window-after-restart")),
                 "the download list window did not show the resumed job downloading");
        QVERIFY(QTest::qWaitFor([&] { return rowText(client.listView(), 0, "status") == QStringLiteral("已完成"); },
                                2 * WaitMs));

        // A second start with a link: handed over, played here.
        QSignalSpy started(client.player, &CDlgRightPart::playerStarted);
        const std::string link = "kembo://" + servers.portalRoot() + "media/1.flv?id=1&caption=" +
                                 std::string("递交的视频") + "&type=[flash]";
        kembo::test::ChildProcess second({program.program(), link},
                                         kembo::test::ChildProcess::Output::files(program.file("second.log")));
        QVERIFY(QTest::qWaitFor([&] { return second.waitExit(std::chrono::milliseconds(0)).has_value(); },
                                WaitMs));
        QCOMPARE(*second.waitExit(std::chrono::milliseconds(0)), 0);
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));
        QCOMPARE(QString::fromStdString(client.player->currentVideo().title), QStringLiteral("递交的视频"));
        MpvPlayer* player = activePlayer(*client.player, started[0][1].toInt());
        QVERIFY(QTest::qWaitFor([&] { return player->position() >= 1.5 && player->framesDrawn() > 10; }, WaitMs));
        QVERIFY(client.windowShows());
        QVERIFY(!saveScreen(client.window, QStringLiteral("11-handed-over-link-playing")).isEmpty());
        answerer.expect(clickButton(CDlgDownloadingTip::OkButton));
        client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Quit);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(status, 0);
    // Resumed, not started again: the origin was asked only for the rest.
    const std::vector<std::string> ranges = origin.rangesSeen();
    QVERIFY(ranges.size() > requestsBefore);
    for (std::size_t i = requestsBefore; i < ranges.size(); ++i)
        QVERIFY2(ranges[i] != "bytes=0-", ranges[i].c_str());
}

} // namespace kembo::client::test
