#include "../../service/tests/WaitScale.h"
#include "JourneyStage.h"
#include "ModalAnswerer.h"
#include "RunningClient.h"
#include "ScriptedPortal.h"
#include "support/TestOrigin.h"

#include "browse/EngineCalls.h"
#include "browse/ListDocuments.h"
#include "service/AtomicFile.h"
#include "service/ClientSettings.h"
#include "shell/account/AccountDialog.h"
#include "shell/tips/CDlgAddFavoriteTip.h"
#include "shell/tips/CDlgAddToPlayListTip.h"
#include "shell/tips/CDlgBufferingList.h"
#include "shell/setup/CDlgSystemSetup.h"
#include "shell/setup/CDlgSystemSetup1.h"
#include "shell/setup/CDlgSystemSetup2.h"
#include "shell/tips/CDlgDownloadFinished.h"
#include "shell/tips/CDlgDownloadingTip.h"
#include "shell/account/CDlgFriendManagement.h"
#include "shell/account/CDlgLogin.h"
#include "shell/account/CDlgMessageManagement.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/account/CDlgSubscribeSetup.h"
#include "shell/account/CPageRegisterStep.h"
#include "shell/player/CommentPanel.h"
#include "shell/desktop/DesktopPresence.h"
#include "shell/desktop/MenuCommands.h"
#include "shell/desktop/TrayIcon.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenPropertySheet.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/FlvMovie.h"
#include "ui/MpvPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <Poco/Data/Session.h>
#include <Poco/Data/SQLite/Connector.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>

using namespace kembo;
using namespace kembo::client;
using namespace kembo::client::test;

namespace {

const int WaitMs = kembo::client::test::scaledWait(60000);

/// The element a page script expression gives, for `clickWhere`.
QString rowPart(int row, const char* part)
{
    return QStringLiteral("document.querySelectorAll('li.row')[%1].querySelector('[data-part=%2]')").arg(row).arg(
        QLatin1String(part));
}

int rowCount(CExplorer* view)
{
    return pageValue(view, QStringLiteral("document.querySelectorAll('li.row').length")).toInt();
}

QString rowText(CExplorer* view, int row, const char* part)
{
    return pageValue(view, QStringLiteral("(function(){var e=%1;return e?e.textContent.trim():'';})()")
                               .arg(rowPart(row, part)))
        .toString();
}

/// The row titles of the page in `view`.
QStringList rowTitles(CExplorer* view)
{
    return pageValue(view, QStringLiteral("[].map.call(document.querySelectorAll('li.row [data-part=title]'),"
                                          "function(e){return e.textContent.trim();})"))
        .toStringList();
}

/// The list view's new list: a load started after `started` has come back
/// and its page shows at least `rows` rows.
bool newListShows(RunningClient& client, int started, int rows)
{
    return QTest::qWaitFor(
        [&] {
            return client.browsing->loadsStarted() > started && client.listSettled() &&
                   rowCount(client.listView()) >= rows;
        },
        WaitMs);
}

QString pageLabel(RunningClient& client)
{
    return static_cast<QLabel*>(client.window->control(CKemboDlg::PageLabel))->text();
}

/// The player that plays what the panel started, by its kind.
MpvPlayer* activePlayer(CDlgRightPart& panel, int kind)
{
    if (kind == 3)
        return panel.flash()->videoMovie()->player();
    if (kind == 2)
        return panel.realPlayer()->engine();
    return panel.mediaPlayer()->engine();
}

/// Clicks a bitmap dialog's button once it is the modal window.
ModalAnswerer::Handler clickButton(int id)
{
    return [id](QWidget* modal) {
        if (auto* dialog = qobject_cast<BitmapDialog*>(modal))
            dialog->button(id)->click();
    };
}

std::uint64_t fileSize(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

/// The engine's data files of the installed program (the jobs' bytes).
std::uint64_t largestDataFile(const std::string& folder)
{
    std::uint64_t largest = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder + "data", error))
        if (entry.is_regular_file() && entry.path().extension() != ".ini")
            largest = std::max<std::uint64_t>(largest, entry.file_size());
    return largest;
}

/// Opens the download list window from the menu and checks that it lists
/// one job, `title`, with the label `status`; saves its picture as `shot`.
bool downloadListWindowShows(RunningClient& client, ModalAnswerer& answerer, const QString& title,
                             const QString& status, const QString& shot)
{
    bool seen = false;
    answerer.expect([&](QWidget* modal) {
        auto* window = qobject_cast<CDlgBufferingList*>(modal);
        if (!window)
            return;
        seen = QTest::qWaitFor(
            [&] {
                return window->listBrowser()->hasDocument() && rowTitles(window->listBrowser()) == QStringList{title} &&
                       rowText(window->listBrowser(), 0, "status") == status;
            },
            WaitMs);
        saveScreen(window, shot);
        window->button(CDlgBufferingList::CloseButton)->click();
    });
    client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::BufferingList);
    return seen;
}

/// The first video row of the list view (the audio clips have no picture); -1 when none.
int firstVideoRow(CExplorer* view)
{
    for (int i = 0; i < rowCount(view); ++i)
    {
        const QString badge = rowText(view, i, "badge").toLower();
        if (badge == QLatin1String("flv") || badge == QLatin1String("mp4") || badge == QLatin1String("wmv"))
            return i;
    }
    return -1;
}

/// Chinese text as a person's input method hands it to the focused edit.
void commitText(QWidget* edit, const QString& text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(edit, &typed);
}

/// The page in `view` is `fileName`, loaded and drawn.
bool pageShown(CExplorer* view, const QString& fileName)
{
    return QTest::qWaitFor(
        [&] {
            return view->hasDocument() && view->url().fileName() == fileName &&
                   pageValue(view, QStringLiteral("document.readyState === 'complete'")).toBool();
        },
        WaitMs);
}

/// Runs the steps of a journey in order and stops at the first that
/// failed (QVERIFY in a step returns from that step only).
void walk(std::initializer_list<std::function<void()>> steps)
{
    for (const auto& step : steps) {
        step();
        if (QTest::currentTestFailed())
            return;
    }
}

/// A modal window's handler that runs from the event loop once the
/// answerer's own turn is over, so the windows it opens in turn (and
/// their message boxes) are answered too.
ModalAnswerer::Handler later(std::function<void(QWidget*)> work)
{
    return [work = std::move(work)](QWidget* modal) {
        QTimer::singleShot(0, modal, [work, modal] { work(modal); });
    };
}

/// One column of what `sql` finds in the portal's database (UTF-8 text),
/// read while the portal runs.
QStringList portalColumn(const std::string& database, const std::string& sql)
{
    Poco::Data::SQLite::Connector::registerConnector();
    Poco::Data::Session session("SQLite", database);
    std::vector<std::string> values;
    session << sql, Poco::Data::Keywords::into(values), Poco::Data::Keywords::now;
    QStringList column;
    for (const std::string& value : values)
        column << QString::fromStdString(value);
    return column;
}

} // namespace

/// What a person does with Kembo, end to end: the real program (its own
/// start-up in this process, or the staged Kembo as a process of its own)
/// on an installed program folder, against the demo portal and the tracker
/// as real processes, on the X display of the test. Every step checks what
/// the person would see and what the servers and files show afterwards, and
/// saves a screenshot into the journeys' gallery.
class JourneyTest : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* FirstLifeOption = "--first-life";

private slots:
    /// First start → the "综合" list → a category → a search → play → the
    /// download list to 100 % and its tip → favourites → the download list
    /// window → hide to the tray and back → quit with the confirmation.
    void anEveningWithKembo()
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

    /// The program is killed (SIGKILL) while a video of its download list
    /// downloads; started again, the engine has the job back where it was,
    /// the download list shows it (opened at once, while the first list
    /// still loads), "开始" resumes it and it finishes; then a second start of
    /// Kembo with a "kembo://" link hands the link to the running program,
    /// which plays it.
    void killedWhileDownloadingItComesBack()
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

    /// A setup change (同时任务 3 instead of 2) made in the setup dialog
    /// is saved and is what the dialog shows after the program was quit
    /// and started again.
    void aSetupChangeSurvivesARestart()
    {
        RealServers servers;
        QVERIFY2(servers.ready(), "the portal and the tracker did not start");
        InstalledProgram program(servers.portalRoot(), servers.trackerAddress());
        QVERIFY(program.registered());
        const int before = ClientSettings::load(program.folder()).maxConcurrentJob;
        const QString wanted = QString::number(before == 3 ? 4 : 3);
        for (const bool change : {true, false})
        {
            ModalAnswerer answerer;
            QString shown;
            const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
                answerer.expect([&](QWidget* modal) {
                    auto* setup = qobject_cast<CDlgSystemSetup*>(modal);
                    if (!setup)
                        return;
                    // The person sees the dialog, opens its buffer page and reads the field.
                    QTest::qWaitForWindowExposed(setup);
                    QTest::mouseClick(setup->findChild<CMorlenBitmapButton*>(QString::number(CDlgSystemSetup::BufferTab)),
                                      Qt::LeftButton);
                    QTest::qWaitFor([&] { return setup->bufferPage()->isVisible(); }, WaitMs);
                    QLineEdit* jobs = setup->bufferPage()->edit(CDlgSystemSetup2::ConcurrentJobsEdit);
                    shown = jobs->text();
                    if (change)
                    {
                        jobs->selectAll();
                        QTest::keyClicks(jobs, wanted);
                        setup->repaint();
                        saveScreen(setup, QStringLiteral("12-setup"));
                    }
                    QTest::mouseClick(setup->findChild<CMorlenBitmapButton*>(change ? QStringLiteral("1")
                                                                                     : QStringLiteral("2")),
                                      Qt::LeftButton);
                });
                client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Setup);
                QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); },
                                        WaitMs));
                answerer.expect(clickButton(CDlgDownloadingTip::OkButton));
                client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Quit);
            });
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(status, 0);
            QCOMPARE(shown, change ? QString::number(before) : wanted);
            QCOMPARE(ClientSettings::load(program.folder()).maxConcurrentJob, wanted.toInt());
        }
    }

    /// A new user registers through the wizard the login link offers and
    /// is logged in; writes to 韩梅梅 from the friends window; logs out,
    /// 韩梅梅 logs in and reads it in her messages; she comments on a
    /// video under the player; a keyword is added to the subscription and
    /// "我的定制" lists its videos. Each step is checked in the windows and
    /// in the portal's database.
    void anAccountOfMyOwn()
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

private:
    static constexpr std::uint64_t SlowVideoBytes = 6 * 1024 * 1024;
    static constexpr const char* SlowTitle = "慢慢下载的视频";

    static constexpr const char* NewEmail = "newcomer@example.com";
    static constexpr const char* NewNickname = "新来的朋友小王";
    static constexpr const char* NewPassword = "secret12";
    static constexpr const char* FriendKmid = "10004";
    static constexpr const char* FriendNickname = "韩梅梅";
    static constexpr const char* FriendEmail = "hanmeimei@example.com";
    static constexpr const char* FriendPassword = "hanmei123";
    static constexpr const char* MessageText = "你好，韩梅梅，明天见";
    static constexpr const char* CommentText = "这段视频拍得真好";
    std::string m_newKmid;

    /// The wizard on its sheet: terms accepted with a click, the form
    /// filled, the number the portal gave read from the last page, 完成.
    void walkTheWizard(CMorlenPropertySheet& sheet)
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

    void registerThroughTheWizard(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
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
        QCOMPARE(client.window->button(CKemboDlg::UserLink)->toolTip(), QString::fromUtf8(NewNickname));
        QCOMPARE(client.window->button(CKemboDlg::LoginLink)->text(), QStringLiteral("退出"));
        QCOMPARE(portalColumn(servers.portalDatabase(), "SELECT nickname FROM users WHERE kmid = " + m_newKmid +
                                                            " AND email = '" + NewEmail + "'"),
                 QStringList{QString::fromUtf8(NewNickname)});
        QVERIFY(!saveScreen(client.window, QStringLiteral("17-registered-and-logged-in")).isEmpty());
        QCOMPARE(answerer.count(), std::size_t(0));
    }

    /// The entry `caption` of "我的KM" in the category panel, clicked.
    void clickMyKmEntry(RunningClient& client, const QString& caption)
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

    /// From "我的好友": search 韩梅 (typed by the input method), the row's
    /// "短信" button, the message typed and sent with Ctrl+Enter; the
    /// portal's database holds it.
    void writeToAFriend(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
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

    /// "退出", then 韩梅梅 logs in typed; "站内信息" shows the message with
    /// its sender.
    void theFriendReadsIt(RunningClient& client, ModalAnswerer& answerer)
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
        QCOMPARE(client.window->button(CKemboDlg::UserLink)->toolTip(), QString::fromUtf8(FriendNickname));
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

    /// A video played; the comment typed under the player and sent; the
    /// portal stores it and the panel's comments show it first after their
    /// reload.
    void commentUnderThePlayer(RunningClient& client, RealServers& servers)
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

    /// "定制设置": 长城 typed and added, the window lists it; "我的定制"
    /// asks the portal for it and lists its videos.
    void subscribeToAKeyword(RunningClient& client, RealServers& servers, ModalAnswerer& answerer)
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

    void firstStartShowsTheFirstTab(RunningClient& client, RealServers& servers)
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

    void aCategoryAndASearch(RunningClient& client, RealServers& servers)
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

    void playDownloadAndKeep(RunningClient& client, InstalledProgram& program, ModalAnswerer& answerer)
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

    void trayAndQuit(RunningClient& client, ModalAnswerer& answerer)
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
};

/// The first life of the restart journey, in a process of its own: the
/// program adds the first video of its list to the download list (a
/// person's click on the row's "下载", "查看列表" in the tip) and says the
/// percentage the download list shows, line by line, until it is killed.
int firstLife(const std::string& programFolder)
{
    ModalAnswerer answerer;
    return runClient(programFolder, {}, [&](RunningClient& client) {
        if (!QTest::qWaitFor([&] { return client.listSettled() && rowCount(client.listView()) >= 1; }, WaitMs))
            return;
        answerer.expect(clickButton(CDlgAddToPlayListTip::ViewListButton));
        if (!clickInPage(client.listView(), rowPart(0, "download")))
            return;
        QString said;
        QTest::qWaitFor(
            [&] {
                const QString status = client.listSettled() ? rowText(client.listView(), 0, "status") : QString();
                int percent = 0;
                if (status != said && std::sscanf(status.toUtf8().constData(), "已下载 %d", &percent) == 1)
                {
                    said = status;
                    std::cout << "downloaded " << percent << std::endl;
                }
                return false;
            },
            10 * WaitMs);
    });
}

int main(int argc, char* argv[])
{
    prepareLikeKembo();
    QApplication application(argc, argv);
    nameLikeKembo();
    if (argc == 3 && std::strcmp(argv[1], JourneyTest::FirstLifeOption) == 0)
        return firstLife(argv[2]);
    JourneyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "JourneyTest.moc"
