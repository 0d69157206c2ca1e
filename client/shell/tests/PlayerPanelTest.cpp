#include "../../service/tests/LoopbackServer.h"
#include "../../service/tests/TempFolder.h"
#include "../../service/tests/WaitScale.h"
#include "../../service/tests/FolderEngine.h"
#include "ModalAnswerer.h"
#include "PageViews.h"
#include "../../service/tests/PortalRequestLog.h"

#include "Idownload.h"
#include "PortalServer.h"
#include "browse/EngineCalls.h"
#include "browse/ListDocuments.h"
#include "browse/MovieHistory.h"
#include "browse/PlayFailure.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "service/AtomicFile.h"
#include "shell/account/AccountWindows.h"
#include "shell/mainwindow/BrowseViews.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/mainwindow/CDlgShowWaiting.h"
#include "shell/app/CKemboApp.h"
#include "shell/app/PageLinkGate.h"
#include "shell/app/StartArguments.h"
#include "shell/tips/CDlgPlayLink.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/player/CommentPanel.h"
#include "shell/player/PanelDialogs.h"
#include "shell/player/PanelMenus.h"
#include "shell/player/SaveAsProgress.h"
#include "shell/player/VideoActions.h"
#include "ui/CExplorer.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMediaSoundCtl.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/FlvMovie.h"
#include "ui/MovieControlBar.h"
#include "ui/MpvPlayer.h"
#include "ui/SkinLibrary.h"

#include "ShownText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QAbstractButton>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::createFolderEngine;
using kembo::client::test::LoopbackServer;
using kembo::client::test::ModalAnswerer;
using kembo::client::test::PortalRequestLog;
using kembo::client::test::TempFolder;

namespace {

/// The small windows, recorded instead of shown.
class RecordingDialogs : public PanelDialogs
{
public:
    void favouriteAdded() override { calls << QStringLiteral("favourite"); }
    bool downloadListAdded() override
    {
        calls << QStringLiteral("downloadList");
        return true;
    }
    void downloadFinished(const std::string& title, const std::string& videoId, const std::string& dataPath) override
    {
        calls << QStringLiteral("finished %1 %2 %3")
                     .arg(QString::fromStdString(title), QString::fromStdString(videoId),
                          QString::fromStdString(dataPath));
    }
    std::optional<std::string> askAddress() override { return std::nullopt; }
    QStringList calls;
};

} // namespace

/// The player panel in the main window with everything real: the demo portal
/// with its media, the engine from the staged program folder, libmpv, the
/// list page. Runs under Xvfb.
class PlayerPanelTest : public QObject
{
    Q_OBJECT

private:
    static inline const int WaitMs = kembo::client::test::scaledWait(30000);

    TempFolder m_folder;
    TempFolder m_portalData;
    PortalRequestLog m_requests;
    std::unique_ptr<portal::PortalServer> m_portal;
    com::ComPtr<shared::Idownload> m_engine;
    ShellContext m_context;

    struct Window
    {
        explicit Window(ShellContext& context)
            : dialog(context)
            , views(dialog, context)
            , panel(context, &dialog, dialog.playerPanelArea())
            , account(dialog, views, context)
        {
            CKemboApp::connectPlayerPanel(dialog, views, panel);
            panel.setDialogs(&dialogs);
            account.answerComments(*panel.comments());
        }
        CKemboDlg dialog;
        BrowseViews views;
        CDlgRightPart panel;
        RecordingDialogs dialogs;
        AccountWindows account;
    };

    std::unique_ptr<Window> openWindow()
    {
        auto window = std::make_unique<Window>(m_context);
        window->views.setPlainPauseMs(0);
        window->dialog.show();
        return window;
    }

    EngineCalls engine() const { return EngineCalls(m_engine.get()); }

    bool jobListed(const std::string& mediaUrl) const
    {
        const std::vector<std::string> jobs = engine().list();
        return std::find(jobs.begin(), jobs.end(), mediaUrl) != jobs.end();
    }

    static QVariant evaluate(CExplorer* view, const QString& script) { return client::test::evaluate(view, script); }

    /// Clicks "播放" in the first list row whose badge is `format`.
    static bool clickPlay(Window& window, const QString& format)
    {
        return evaluate(window.dialog.listView(),
                        QStringLiteral("(function(){var rows=Array.from(document.querySelectorAll('li.row'));"
                                       "var row=rows.find(function(r){var b=r.querySelector('[data-part=badge]');"
                                       "return b&&b.textContent.trim().toLowerCase()==='%1';});"
                                       "if(!row)return false;row.querySelector('[data-part=play]').click();"
                                       "return true;})()")
                            .arg(format))
            .toBool();
    }

    /// Clicks "播放" for `format` on this page or, turning pages, a later one.
    static bool clickPlayOnAnyPage(Window& window, const QString& format)
    {
        for (int page = 0; page < 5; ++page)
        {
            if (clickPlay(window, format))
                return true;
            window.dialog.button(1122)->click();
            if (!listReady(window))
                return false;
        }
        return false;
    }

    static bool listReady(Window& window)
    {
        return QTest::qWaitFor(
            [&] {
                return window.views.loadsFinished() == window.views.loadsStarted() &&
                       !window.views.waitingOverlay()->isVisible() && window.dialog.listView()->hasDocument() &&
                       evaluate(window.dialog.listView(), QStringLiteral("document.querySelectorAll('li.row').length"))
                               .toInt() >= 6;
            },
            WaitMs);
    }

    static QString label(Window& window, int id) { return window.panel.text(id); }

    /// True when every pixel of `picture` has one colour.
    static bool isFlat(const QImage& picture)
    {
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y)
        {
            for (int x = 0; x < pixels.width(); ++x)
            {
                if (pixels.pixel(x, y) != pixels.pixel(0, 0))
                    return false;
            }
        }
        return true;
    }

    /// The main window as a person sees it, web views painted in.
    static void saveShot(Window& window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        QPixmap shot = client::test::grabWithPages(window.dialog);
        // Only what the window's region leaves visible.
        if (!window.dialog.mask().isEmpty())
            shot = shot.copy(window.dialog.mask().boundingRect());
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/player-%1.png").arg(name);
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    /// Opens the menu under `menuButton` by a click and picks `item` in it, as
    /// a person would; a menu without the item closes after a while.
    static void pickFromMenu(CDlgRightPart& panel, int menuButton, QAction* item)
    {
        QElapsedTimer waited;
        waited.start();
        QTimer picker;
        picker.setInterval(50);
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!shown)
                return;
            picker.stop();
            if (shown->actions().contains(item) && waited.elapsed() < WaitMs)
                QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
            else
                shown->close();
        });
        picker.start();
        QTest::mouseClick(panel.button(menuButton), Qt::LeftButton);
    }

    /// Collects the texts `read` gives, in order and without repeats, until
    /// `enough` holds (bounded).
    static void collectTexts(const std::function<QString()>& read, QStringList& seen,
                             const std::function<bool()>& enough)
    {
        QTest::qWaitFor(
            [&] {
                const QString now = read();
                if (!now.isEmpty() && (seen.isEmpty() || seen.last() != now))
                    seen << now;
                return enough();
            },
            WaitMs);
    }

private slots:
    void initTestCase()
    {
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_STAGE_DIR "/KemboResource.rcc"));
        std::filesystem::copy(KEMBO_STAGE_DIR "/XML", m_folder.path() + "XML",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ::setenv("XDG_CONFIG_HOME", (m_portalData.path() + "config").c_str(), 1);

        portal::PortalSettings settings;
        settings.dataDir = m_portalData.path() + "portal";
        settings.port = 0;
        settings.passwordIterations = 1000;
        m_portal = std::make_unique<portal::PortalServer>(settings);
        m_portal->start();
        platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl", m_portal->publicRoot());

        QCOMPARE(createFolderEngine(m_folder.path(), KEMBO_STAGE_DIR "/libkemboplus.so", m_engine), com::S_OK);
        m_context.programFolder = m_folder.path();
        m_context.endpoints.load(m_folder.path());
        m_context.engine = m_engine.get();
    }

    void cleanupTestCase()
    {
        m_context.engine = nullptr;
        m_engine->StopAll();
        m_engine = {};
        com::CoUninitialize();
        m_portal.reset();
    }

    void aListClickPlaysEveryFormatThroughTheEngine()
    {
        auto window = openWindow();
        QVERIFY(listReady(*window));
        CDlgRightPart& panel = window->panel;
        const struct
        {
            const char* format;
            int kind;
        } formats[] = {{"flv", 3}, {"mp4", 3}, {"mp3", 1}, {"wma", 1}, {"wmv", 1}, {"rm", 2}};
        const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d / \\d\\d:\\d\\d$"));
        for (const auto& format : formats)
        {
            const QString name = QString::fromLatin1(format.format);
            QSignalSpy started(&panel, &CDlgRightPart::playerStarted);
            QVERIFY2(clickPlayOnAnyPage(*window, name), format.format);
            QVERIFY2(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs), format.format);
            const QString urlToPlay = started[0][0].toString();
            QCOMPARE(started[0][1].toInt(), format.kind);
            const std::string mediaUrl = panel.currentVideo().mediaUrl;
            QVERIFY2(urlToPlay.startsWith(QStringLiteral("http://localhost:")), qPrintable(urlToPlay));
            QCOMPARE(urlToPlay.toStdString(), engine().localUrl(mediaUrl));
            QVERIFY(engine().info(mediaUrl)->downloaded >= 8192);
            QVERIFY(QString::fromStdString(mediaUrl).endsWith(QLatin1Char('.') + name));
            QCOMPARE(engine().localUrl(mediaUrl).substr(engine().localUrl(mediaUrl).size() - name.size()),
                     name.toStdString());
            // The recent list knows the video now that its buffering worked.
            QVERIFY(ListDocuments::listContains(m_folder.path() + ListDocuments::RecentList, "videoid",
                                                panel.currentVideo().videoid));

            MpvPlayer* player = nullptr;
            std::function<QString()> timeShown;
            if (format.kind == 3)
            {
                FlvMovie* movie = panel.flash()->videoMovie();
                player = movie->player();
                timeShown = [movie] { return movie->controlBar()->timeText(); };
                std::string history;
                QVERIFY(AtomicFile::read(m_folder.path() + MovieHistory::RelativePath, history));
                QCOMPARE(history, "movie=" + urlToPlay.toStdString());
                QVERIFY(panel.flash()->isVisible());
                QVERIFY(!panel.control(CDlgRightPart::PlayPause)->isVisible());
                QVERIFY(!panel.control(CDlgRightPart::TimeText)->isVisible());
            }
            else if (format.kind == 2)
            {
                player = panel.realPlayer()->engine();
                timeShown = [&] { return label(*window, CDlgRightPart::TimeText); };
                QVERIFY(panel.control(CDlgRightPart::PlayPause)->isVisible());
            }
            else
            {
                player = panel.mediaPlayer()->engine();
                timeShown = [&] { return label(*window, CDlgRightPart::TimeText); };
                QVERIFY(panel.control(CDlgRightPart::SeekBar)->isVisible());
            }
            // The movie reads its address on a worker thread.
            QVERIFY(QTest::qWaitFor([&] { return player->address() == urlToPlay; }, WaitMs));
            QStringList times;
            collectTexts(timeShown, times, [&] { return player->position() >= 1.2 && times.size() >= 2; });
            QVERIFY2(player->position() >= 1.2, qPrintable(name + QStringLiteral(" at %1").arg(player->position())));
            QVERIFY2(times.size() >= 2, qPrintable(name + QLatin1Char(' ') + times.join(QLatin1Char('|'))));
            if (format.kind != 2)
                QVERIFY2(clock.match(times.last()).hasMatch(), qPrintable(times.last()));
            const bool video = name != QLatin1String("mp3") && name != QLatin1String("wma");
            if (video)
                QVERIFY2(player->framesDrawn() > 0, format.format);
            // Sound without a picture shows the audio card, not a black well.
            if (format.kind == 1)
            {
                QCOMPARE(panel.mediaPlayer()->showsAudioCard(), !video);
                if (!video)
                    QVERIFY2(!isFlat(panel.mediaPlayer()->grab().toImage()), format.format);
            }
            // The introduction follows the video being played.
            auto* intro = static_cast<CExplorer*>(panel.control(CDlgRightPart::IntroBrowser));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return evaluate(intro, QStringLiteral("document.title")).toString() ==
                                    QString::fromStdString(panel.currentVideo().title);
                         },
                         WaitMs),
                     format.format);
            if (name == QLatin1String("flv") || name == QLatin1String("wmv") || name == QLatin1String("wma"))
            {
                QTest::qWait(300); // the new page's first paint, for the picture only
                saveShot(*window, name);
            }
            if (format.kind == 3)
            {
                // The clip ends and its last frame stays.
                QVERIFY(QTest::qWaitFor([&] { return player->hasEnded(); }, WaitMs));
                QVERIFY(player->isLoaded());
            }
        }
    }

    void anOriginThatSendsNothingIsPlayedDirectlyAfterTheWholeWait()
    {
        LoopbackServer silent;
        LoopbackServer::Reply nothing{200, std::string(20000, 's'), "video/x-ms-wmv"};
        nothing.stall = true;
        silent.answer("/silent.wmv", nothing);
        const QString mediaUrl = QString::fromStdString(silent.root() + "silent.wmv");
        auto window = openWindow();
        QSignalSpy started(&window->panel, &CDlgRightPart::playerStarted);
        QElapsedTimer clock;
        clock.start();
        window->panel.playVideo(mediaUrl + QStringLiteral("?id=99&caption=静&type=[wmv]&action=播放"), false);
        QVERIFY(window->panel.isBuffering());
        QCOMPARE(label(*window, CDlgRightPart::StatusText), QStringLiteral("正在缓冲..."));
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, 12000));
        QVERIFY2(clock.elapsed() >= 5900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(started[0][0].toString(), mediaUrl);
        QCOMPARE(engine().info(mediaUrl.toStdString())->status, std::string("STOP"));
        QVERIFY(!ListDocuments::listContains(m_folder.path() + ListDocuments::RecentList, "videoid", "99"));
    }

    void aVideoThatCannotBeFetchedSaysWhyAndIsTriedAgain()
    {
        LoopbackServer origin;
        origin.answer("/refused.wmv", LoopbackServer::Reply{403, "no", "text/html"});
        const QString mediaUrl = QString::fromStdString(origin.root() + "refused.wmv");
        auto window = openWindow();
        auto* retry = window->panel.findChild<QAbstractButton*>(QStringLiteral("retryLink"));
        QVERIFY(retry);
        QVERIFY(!retry->isVisible());
        QSignalSpy started(&window->panel, &CDlgRightPart::playerStarted);
        window->panel.playVideo(mediaUrl + QStringLiteral("?id=97&caption=拒&type=[wmv]&action=播放"), false);
        // This origin answers "403 OK": its reason phrase names nothing, so
        // the sentence is the general one (PlayFailureTest has the wording
        // of each status); what matters here is that the line says it.
        const auto failed = [&] {
            return label(*window, CDlgRightPart::StatusText).startsWith(QString::fromUtf8(PlayFailure::Prefix));
        };
        QTRY_VERIFY_WITH_TIMEOUT(failed(), WaitMs);
        const QString why = label(*window, CDlgRightPart::StatusText);
        QVERIFY(retry->isVisible());
        QCOMPARE(label(*window, CDlgRightPart::TimeText), QString());
        QCOMPARE(started.size(), 1);
        QCOMPARE(engine().info(mediaUrl.toStdString())->status, std::string("FAILED"));
        // The sentence and the link fit on the line, one after the other.
        auto* status = static_cast<QLabel*>(window->panel.control(CDlgRightPart::StatusText));
        QVERIFY(status->fontMetrics().horizontalAdvance(why) <= status->width());
        // The longest wording fits too.
        const QString longest = QString::fromStdString(PlayFailure::describe("HTTP error 404", ""));
        QVERIFY2(status->fontMetrics().horizontalAdvance(longest) <= status->width(), qPrintable(longest));
        QVERIFY(retry->x() >= status->x() + status->fontMetrics().horizontalAdvance(why));
        QVERIFY(retry->geometry().right() < window->panel.control(CDlgRightPart::FullScreenButton)->x() + 24);
        saveShot(*window, QStringLiteral("player-cannot-fetch"));

        // "重试" plays the same link again, through the engine again.
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(!retry->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(label(*window, CDlgRightPart::StatusText), why, WaitMs);
        QCOMPARE(QString::fromStdString(window->panel.currentVideo().title), QStringLiteral("拒"));
    }

    void aLinkToAnotherHostPlaysThroughTheEngineOnlyWhenConfirmed()
    {
        LoopbackServer origin;
        // The portal as the links know it: by name, so the origin's 127.0.0.1
        // is another host.
        TempFolder named;
        platform::Profile::writeString(EndpointTable::path(named.path()), "URL", "RootUrl",
                                       "http://localhost:" + origin.root().substr(origin.root().rfind(':') + 1));
        ShellContext portalByName = m_context;
        portalByName.endpoints.load(named.path());
        auto window = openWindow();
        PageLinkGate links(window->dialog, portalByName);
        QSignalSpy asked(&links, &PageLinkGate::questionOpened);
        QSignalSpy started(&window->panel, &CDlgRightPart::playerStarted);
        const struct
        {
            bool firstStart;
            bool confirmed;
        } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
        int plays = 0;
        for (const auto& c : cases)
        {
            const std::string path = std::string("/") + (c.firstStart ? "first" : "handed") +
                                     (c.confirmed ? "-yes" : "-no") + ".mp4";
            origin.answer(path, LoopbackServer::Reply{200, std::string(30000, 'm'), "video/mp4"});
            const std::string mediaUrl = origin.root() + path.substr(1);
            const std::string argument = "kembo://" + mediaUrl + "?id=96&caption=outside&type=[mp4]";
            const DisplayLayout::Mode modeBefore = window->panel.displayMode();
            if (c.firstStart)
                CKemboApp::playStartLink(StartArguments::parse({argument}), window->panel, links);
            else
                CKemboApp::handOver(window->dialog, links, HandOver::forArguments({argument}));
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), (&c - cases) + 1, WaitMs);
            // The start link switches the display mode first, as it always did.
            QCOMPARE(window->panel.displayMode() != modeBefore, c.firstStart);
            QPointer<CDlgPlayLink> question = links.openQuestion();
            QVERIFY(question && question->isVisible());
            QCOMPARE(question->question(), QStringLiteral("播放来自 127.0.0.1 的视频？"));
            QCOMPARE(started.size(), plays); // nothing plays while it asks
            QTest::mouseClick(question->button(c.confirmed ? CDlgPlayLink::PlayButton : CDlgPlayLink::CancelButton),
                              Qt::LeftButton);
            QTRY_VERIFY(!question);
            if (!c.confirmed)
            {
                QVERIFY(!window->panel.isBuffering());
                QCOMPARE(started.size(), plays);
                QVERIFY(!jobListed(mediaUrl));
                continue;
            }
            // Through the engine: its job, then its local stream in the player.
            QVERIFY(jobListed(mediaUrl));
            ++plays;
            QTRY_COMPARE_WITH_TIMEOUT(started.size(), plays, WaitMs);
            QCOMPARE(started.last()[0].toString(), QString::fromStdString(engine().localUrl(mediaUrl)));
        }
        for (const LoopbackServer::Request& request : origin.requests()) // declined videos are never fetched
            QVERIFY2(request.target.find("-no") == std::string::npos, request.target.c_str());
    }

    /// The comment texts of `videoid`'s `page` as the portal's database has them, newest first.
    QStringList storedComments(std::int64_t videoid, int page)
    {
        QStringList texts;
        for (const auto& comment : m_portal->database().comments(videoid, page, portal::PortalSettings().pageSize).rows)
            texts << QString::fromStdString(comment.content);
        return texts;
    }

    static QStringList shownComments(Window& window)
    {
        return evaluate(static_cast<CExplorer*>(window.panel.control(CDlgRightPart::CommentsBrowser)),
                        QStringLiteral("Array.from(document.querySelectorAll('#list > li [data-part=content]'))"
                                       ".map(function(e){return e.textContent;})"))
            .toStringList();
    }

    /// How often the portal was asked `line` since its request `first`.
    std::size_t requestCount(std::size_t first, const std::string& line) const
    {
        const auto lines = m_requests.lines();
        return static_cast<std::size_t>(std::count(lines.begin() + std::min(first, lines.size()), lines.end(), line));
    }

    /// The play link the portal's lists give for `videoid`.
    std::string playLink(std::int64_t videoid)
    {
        const std::optional<portal::PortalDatabase::Video> video = m_portal->database().findVideo(videoid);
        const std::string id = std::to_string(videoid);
        return m_portal->publicRoot() + "media/" + id + "." + video->ext + "?id=" + id +
               "&caption=评论&type=" + portal::PortalContext::typeText(video->ext) + "&action=播放";
    }

    void aPlayedVideoShowsPagesAndTakesItsComments()
    {
        const std::size_t firstRequest = m_requests.size();
        auto window = openWindow();
        QVERIFY(listReady(*window));
        CDlgRightPart& panel = window->panel;
        CommentPanel& comments = *panel.comments();
        auto* edit = static_cast<QLineEdit*>(panel.control(CDlgRightPart::CommentEdit));
        CMorlenBitmapButton* previous = panel.button(CDlgRightPart::CommentBack);
        CMorlenBitmapButton* next = panel.button(CDlgRightPart::CommentForward);

        // A click in the list: the comments load once, after the player has its address.
        int loadsWhenStarted = -1;
        QSignalSpy started(&panel, &CDlgRightPart::playerStarted);
        connect(&panel, &CDlgRightPart::playerStarted, &comments,
                [&] { loadsWhenStarted = comments.loadsStarted(); });
        QVERIFY(clickPlay(*window, QStringLiteral("mp4")));
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));
        QCOMPARE(loadsWhenStarted, 0);
        const std::string clicked = panel.currentVideo().videoid;
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 1, WaitMs);
        QCOMPARE(comments.loadsStarted(), 1);
        QCOMPARE(requestCount(firstRequest, "GET /video/commentlist.asp?id=" + clicked + "&page=1"), std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(std::stoll(clicked), 1), WaitMs);

        // The video with two pages of comments, played as a page command plays it.
        constexpr std::int64_t commented = 1;
        panel.playVideo(QString::fromStdString(playLink(commented)), false);
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 2, WaitMs);
        QCOMPARE(comments.page(), 1);
        QCOMPARE(comments.pageCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(commented, 1), WaitMs);
        QCOMPARE(shownComments(*window).size(), portal::PortalSettings().pageSize);

        // Ctrl+Enter in the panel's edit sends it, once; page 1 comes again with it first.
        const auto storedBefore = m_portal->database().comments(commented, 1, 1).total;
        const QString text = QStringLiteral("画面很清楚 & 声音好");
        QSignalSpy sent(&comments, &CommentPanel::commentSent);
        // Typed as an input method hands Chinese text over.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(edit, &typed);
        QCOMPARE(edit->text(), text);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, WaitMs);
        QVERIFY(sent[0][0].toBool());
        QVERIFY(edit->text().isEmpty());
        const auto stored = m_portal->database().comments(commented, 1, 1);
        QCOMPARE(stored.total, storedBefore + 1);
        QCOMPARE(QString::fromStdString(stored.rows.front().content), text);
        QCOMPARE(stored.rows.front().kmid, 0); // a guest
        QCOMPARE(requestCount(firstRequest, "GET /video/comment.asp?videoid=1&content=%BB%AD%C3%E6%BA%DC%C7%E5%B3%FE+%26+"
                              "%C9%F9%D2%F4%BA%C3&commentKMID=0"),
                 std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 3, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(commented, 1), WaitMs);
        QCOMPARE(shownComments(*window).first(), text);
        saveShot(*window, QStringLiteral("comments"));

        // The send button with an empty edit: the portal's refusal, nothing stored.
        {
            ModalAnswerer answerer;
            panel.button(CDlgRightPart::SendComment)->click();
            QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), std::size_t(1), WaitMs);
            QCOMPARE(answerer.lastText(), QStringLiteral("评论内容不能为空！"));
            QCOMPARE(m_portal->database().comments(commented, 1, 1).total, storedBefore + 1);
        }

        // Paging: back on page 1 and forward on the last page ask nothing.
        previous->click();
        QCOMPARE(comments.loadsStarted(), 3);
        next->click();
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 4, WaitMs);
        QCOMPARE(comments.page(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(commented, 2), WaitMs);
        next->click();
        QCOMPARE(comments.loadsStarted(), 4);
        previous->click();
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 5, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(commented, 1), WaitMs);
        next->click();
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 6, WaitMs);
        QCOMPARE(comments.page(), 2);

        // Another video starts again at its own page 1.
        panel.playVideo(QString::fromStdString(playLink(2)), false);
        QTRY_COMPARE_WITH_TIMEOUT(comments.loadsFinished(), 7, WaitMs);
        QCOMPARE(comments.page(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(shownComments(*window), storedComments(2, 1), WaitMs);

        // The comment page's commands reach the panel's command browser.
        ModalAnswerer answerer;
        QString heading;
        answerer.expect([&](QWidget* modal) {
            if (auto* message = qobject_cast<CDlgSendMessage*>(modal))
                heading = static_cast<QLabel*>(message->control(CDlgSendMessage::Heading))->text();
            modal->close();
        });
        // The page may still be loading its script after the last reload.
        auto* commentsBrowser = static_cast<CExplorer*>(panel.control(CDlgRightPart::CommentsBrowser));
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(commentsBrowser, QStringLiteral("typeof Kembo !== 'undefined'")).toBool(),
                                 WaitMs);
        evaluate(commentsBrowser, QStringLiteral("Kembo.send(Kembo.commandUrl([['id', '10002'], ['action', '发送信息'], "
                                                 "['SenderNickname', '阿里']])); true"));
        QTRY_COMPARE_WITH_TIMEOUT(heading, QStringLiteral("给 阿里 发送信息："), WaitMs);
    }

    void theVideoMovieOnlyPlaysWebAddressesAndLocalFiles()
    {
        auto window = openWindow();
        CShockwaveflash* flash = window->panel.flash();
        FlvMovie* movie = flash->videoMovie();
        const QString moviePath = QString::fromStdString(m_folder.path() + "XML/flvplayer.swf");
        std::string clip;
        for (const auto& entry :
             std::filesystem::directory_iterator(portal::PortalServer::mediaFolder(m_portalData.path() + "portal")))
        {
            if (entry.path().extension() == ".flv")
                clip = entry.path().string();
        }
        QVERIFY(!clip.empty());
        const struct
        {
            std::string address;
            bool played;
        } cases[] = {{"ftp://127.0.0.1/a.flv", false}, {"file://" + clip, false}, {"av://lavfi:testsrc", false},
                     {clip, true}};
        for (const auto& c : cases)
        {
            QVERIFY(MovieHistory::write(m_folder.path(), c.address));
            QSignalSpy taken(movie, &FlvMovie::addressTaken);
            QSignalSpy refused(movie, &FlvMovie::addressRefused);
            flash->setMovie(moviePath);
            QVERIFY(QTest::qWaitFor([&] { return taken.size() + refused.size() == 1; }, WaitMs));
            QCOMPARE(taken.size(), c.played ? 1 : 0);
            QCOMPARE(movie->player()->address(), c.played ? QString::fromStdString(c.address) : QString());
            QCOMPARE(movie->refused(), c.played ? QString() : QString::fromStdString(c.address));
        }
        QVERIFY(QTest::qWaitFor([&] { return movie->player()->framesDrawn() > 0; }, WaitMs));
        // The empty movie stops it; another Flash movie cannot play here and says so.
        flash->setMovie(QString::fromStdString(m_folder.path() + "XML/test.swf"));
        QVERIFY(!movie->player()->isLoaded());
        QVERIFY(!flash->showsUnsupported());
        flash->setMovie(QStringLiteral("http://127.0.0.1/game.swf"));
        QVERIFY(flash->showsUnsupported());
    }

    void aTitleFromTheLinkIsShownAsText()
    {
        auto window = openWindow();
        CDlgRightPart& panel = window->panel;
        // Read as markup, the picture would be read from /dev/zero without end.
        const QString title = QStringLiteral("<img src=\"/dev/zero\">标题<b>六</b>");
        panel.playVideo(QStringLiteral("/nonexistent/clip.wmv?id=6&caption=%1&type=[wmv]").arg(title), true);
        const auto* label = static_cast<const QLabel*>(panel.control(CDlgRightPart::TitleText));
        QVERIFY(kembo::client::test::showsLiterally(label, title));
    }

    void displayModesMoveTheControlsAndCutTheMainWindow()
    {
        auto window = openWindow();
        CDlgRightPart& panel = window->panel;
        QCOMPARE(panel.displayMode(), DisplayLayout::Mode::Complete);
        QCOMPARE(panel.control(CDlgRightPart::PlayPause)->pos(), QPoint(22, 383));
        QCOMPARE(panel.control(CDlgRightPart::ModeButton)->pos(), QPoint(530, 7));
        QCOMPARE(panel.control(CDlgRightPart::IntroBrowser)->geometry(), QRect(402, 88, 154, 422));
        QVERIFY(!panel.control(CDlgRightPart::TitleText)->isVisible());

        panel.playVideo(QStringLiteral("/nonexistent/clip.wmv?id=5&caption=标题五&type=[wmv]"), true);
        panel.button(CDlgRightPart::ModeButton)->click();
        QCOMPARE(panel.displayMode(), DisplayLayout::Mode::Compact);
        QCOMPARE(panel.text(CDlgRightPart::ModeButton), QStringLiteral("_"));
        QCOMPARE(panel.button(CDlgRightPart::ModeButton)->toolTip(), QStringLiteral("完整模式"));
        QCOMPARE(window->dialog.mask().boundingRect(), QRect(446, 0, 412, 430));
        QVERIFY(!window->dialog.mask().contains(QPoint(446, 0)));
        QVERIFY(window->dialog.mask().contains(QPoint(446 + 206, 215)));
        QCOMPARE(panel.control(CDlgRightPart::PlayPause)->pos(), QPoint(25, 383));
        QCOMPARE(panel.control(CDlgRightPart::TopmostButton)->pos(), QPoint(334, 7));
        QCOMPARE(panel.control(CDlgRightPart::CloseButton)->pos(), QPoint(391, 7));
        QCOMPARE(panel.control(CDlgRightPart::MediaPlayerId)->pos(), QPoint(20, 58));
        QCOMPARE(panel.control(CDlgRightPart::AdBrowser)->pos(), QPoint(23, 523));
        QVERIFY(panel.control(CDlgRightPart::TitleText)->isVisible());
        QCOMPARE(panel.text(CDlgRightPart::TitleText), QStringLiteral("标题五"));
        saveShot(*window, QStringLiteral("compact"));

        panel.runCommand(CDlgRightPart::SwitchMode);
        QCOMPARE(panel.displayMode(), DisplayLayout::Mode::Complete);
        QCOMPARE(window->dialog.mask().boundingRect(), QRect(0, 0, 1024, 738));
        QCOMPARE(panel.control(CDlgRightPart::PlayPause)->pos(), QPoint(22, 383));
        QCOMPARE(panel.control(CDlgRightPart::MediaPlayerId)->pos(), QPoint(17, 58));
        QVERIFY(!panel.control(CDlgRightPart::TitleText)->isVisible());
    }

    void aCommandRunsOnceFromItsMenuItsButtonAndItsHotKey()
    {
        auto window = openWindow();
        CDlgRightPart& panel = window->panel;
        QAction* switchMode = panel.menus().action(CDlgRightPart::SwitchMode);
        const struct
        {
            const char* way;
            std::function<void()> ask;
        } ways[] = {
            {"menu", [&] { pickFromMenu(panel, CDlgRightPart::ViewMenu, switchMode); }},
            {"button", [&] { QTest::mouseClick(panel.button(CDlgRightPart::ModeButton), Qt::LeftButton); }},
            {"hot key", [&] { panel.switchDisplayMode(); }},
        };
        for (const auto& way : ways)
        {
            const DisplayLayout::Mode before = panel.displayMode();
            QSignalSpy runs(switchMode, &QAction::triggered);
            way.ask();
            QVERIFY2(runs.size() == 1, way.way);
            QVERIFY2(panel.displayMode() != before, way.way);
            // The item names the mode it switches to.
            QCOMPARE(switchMode->text(), panel.displayMode() == DisplayLayout::Mode::Complete
                                             ? QStringLiteral("精简模式")
                                             : QStringLiteral("完整模式"));
        }
    }

    void topmostVolumeMuteAndStop()
    {
        auto window = openWindow();
        CDlgRightPart& panel = window->panel;
        const QRect before = window->dialog.geometry();
        panel.button(CDlgRightPart::TopmostButton)->click();
        QVERIFY(panel.isTopmost());
        QVERIFY(window->dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(panel.button(CDlgRightPart::TopmostButton)->pictureNumber(ButtonPicture::Normal), 520);
        QTRY_COMPARE_WITH_TIMEOUT(window->dialog.geometry(), before, 5000);
        panel.runCommand(CDlgRightPart::Topmost);
        QVERIFY(!window->dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // A file from disk: never the engine.
        const auto jobsBefore = engine().list().size();
        std::string clip;
        for (const auto& entry : std::filesystem::directory_iterator(portal::PortalServer::mediaFolder(m_portalData.path() + "portal")))
        {
            if (entry.path().extension() == ".wmv")
                clip = entry.path().string();
        }
        QVERIFY(!clip.empty());
        panel.playVideo(QString::fromStdString(clip), true);
        QCOMPARE(engine().list().size(), jobsBefore);
        QCOMPARE(panel.playerKind(), 1);
        QVERIFY(QTest::qWaitFor([&] { return panel.mediaPlayer()->playState() == CMediaPlayer::Playing; }, WaitMs));
        QCOMPARE(panel.button(CDlgRightPart::PlayPause)->toolTip(), QStringLiteral("暂停"));
        panel.mediaPlayer()->setVolume(100);
        panel.runCommand(CDlgRightPart::VolumeUp);
        QCOMPARE(panel.mediaPlayer()->volume(), 100);
        panel.runCommand(CDlgRightPart::VolumeDown);
        QCOMPARE(panel.mediaPlayer()->volume(), 95);
        QCOMPARE(static_cast<CMediaSoundCtl*>(panel.control(CDlgRightPart::VolumeControl))->value(), 95);

        panel.button(CDlgRightPart::SoundButton)->click();
        QVERIFY(panel.mediaPlayer()->mute());
        QCOMPARE(panel.button(CDlgRightPart::SoundButton)->toolTip(), QStringLiteral("声音"));
        QCOMPARE(panel.button(CDlgRightPart::SoundButton)->pictureNumber(ButtonPicture::Normal), 440);
        panel.button(CDlgRightPart::SoundButton)->click();
        QVERIFY(!panel.mediaPlayer()->mute());
        QCOMPARE(panel.button(CDlgRightPart::SoundButton)->toolTip(), QStringLiteral("静音"));

        panel.button(CDlgRightPart::PlayPause)->click();
        QVERIFY(QTest::qWaitFor([&] { return panel.mediaPlayer()->playState() == CMediaPlayer::Paused; }, WaitMs));
        QCOMPARE(panel.button(CDlgRightPart::PlayPause)->toolTip(), QStringLiteral("播放"));
        panel.button(CDlgRightPart::StopButton)->click();
        QCOMPARE(panel.mediaPlayer()->playState(), int(CMediaPlayer::Stopped));
        QCOMPARE(label(*window, CDlgRightPart::TimeText), QStringLiteral("00:00 / 00:00"));
        // Full screen while stopped does nothing.
        panel.runCommand(CDlgRightPart::FullScreenCommand);
        QVERIFY(!panel.mediaPlayer()->engine()->isFullScreen());
    }

    void theListsReachTheSmallWindowsAndTheListPage()
    {
        LoopbackServer origin;
        origin.answer("/clip.mp4", LoopbackServer::Reply{200, std::string(30000, 'm'), "video/mp4"});
        const std::string url = origin.root() + "clip.mp4";
        auto window = openWindow();
        CDlgRightPart& panel = window->panel;
        const PlayerPanelActions::Video video{url, "片子", "77", "[mp4]"};
        VideoActions& actions = panel.actions();
        actions.addToFavourites(video);
        actions.addToDownloadList(video);
        QCOMPARE(window->dialogs.calls, (QStringList{QStringLiteral("favourite"), QStringLiteral("downloadList")}));
        QVERIFY(ListDocuments::listContains(m_folder.path() + ListDocuments::FavoriteList, "videoid", "77"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto info = engine().info(url);
                return info && info->status == "COMPLETE";
            },
            WaitMs));
        QSignalSpy progress(&actions, &VideoActions::progressReported);
        actions.reportProgress();
        actions.reportProgress();
        bool reported = false;
        for (const auto& call : progress)
            reported = reported || (call[0].toString() == QStringLiteral("77") && call[1].toInt() == 100);
        QVERIFY(reported);
        const QString finished = QStringLiteral("finished 片子 77 %1").arg(QString::fromStdString(engine().info(url)->dataPath));
        QCOMPARE(window->dialogs.calls.count(finished), 1);

        // Save-as refuses a download still running, then copies a finished one.
        QStringList messages;
        actions.setMessageShower([&](const QString& text) { messages << text; });
        QString proposed;
        const QString target = QString::fromStdString(m_folder.path() + "saved.mp4");
        actions.setSavePathChooser([&](const QString& name) {
            proposed = name;
            return target;
        });
        actions.saveAs({origin.root() + "never.mp4", "无", "1", "[mp4]"});
        QCOMPARE(messages, QStringList{QStringLiteral("该视频没有下载完， 无法保存！")});
        // The copy runs off this thread and says when it has ended.
        QSignalSpy saved(&actions, &VideoActions::saveAsFinished);
        actions.saveAs(video);
        QVERIFY(proposed.endsWith(QStringLiteral("/片子.mp4")));
        QVERIFY(saved.wait(WaitMs));
        QCOMPARE(saved.takeFirst().at(0).toBool(), true);
        QCOMPARE(QFileInfo(target).size(), qint64(30000));
        QCOMPARE(messages.size(), 1);

        // A portal's title never chooses the folder; a copy that fails says so.
        actions.setSavePathChooser([&](const QString& name) {
            proposed = name;
            return QString::fromStdString(m_folder.path() + "no-such-folder/片子.mp4");
        });
        actions.saveAs({url, "../../.片子", "77", "[mp4]"});
        QVERIFY(proposed.endsWith(QStringLiteral("/_.._.片子.mp4")));
        QVERIFY(saved.wait(WaitMs));
        QCOMPARE(saved.takeFirst().at(0).toBool(), false);
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.last().startsWith(QStringLiteral("保存失败：")), qPrintable(messages.last()));
    }

    void aListThatCannotBeWrittenSaysTheAddFailed()
    {
        auto window = openWindow();
        VideoActions& actions = window->panel.actions();
        QStringList messages;
        actions.setMessageShower([&](const QString& text) { messages << text; });
        // As a full disk would refuse it (the tests run as root: permissions
        // would not): a folder where each list's file belongs.
        for (const char* list : {ListDocuments::FavoriteList, ListDocuments::PlayList}) {
            std::filesystem::remove_all(m_folder.path() + list);
            std::filesystem::create_directories(m_folder.path() + list + "/inside");
        }
        const PlayerPanelActions::Video video{"http://127.0.0.1:9/none.mp4", "片子", "78", "[mp4]"};
        actions.addToFavourites(video);
        actions.addToDownloadList(video);
        QCOMPARE(messages, (QStringList{QString::fromUtf8(VideoLists::FavouritesFailedText),
                                        QString::fromUtf8(VideoLists::DownloadListFailedText)}));
        QVERIFY2(window->dialogs.calls.isEmpty(), qPrintable(window->dialogs.calls.join(u',')));
        for (const char* list : {ListDocuments::FavoriteList, ListDocuments::PlayList})
            std::filesystem::remove_all(m_folder.path() + list);
    }

    void theSaveAsProgressShowsTheNameAndTheBytes()
    {
        QWidget owner;
        auto* progress = new SaveAsProgress(QStringLiteral("新闻联播 <b>2026</b>.mp4"), &owner);
        progress->setBytes(12 * 1024 * 1024, 30 * 1024 * 1024);
        progress->show();
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        QCOMPARE(progress->value(), 400);
        const auto* label = progress->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().contains(QStringLiteral("<b>2026</b>")));
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        QVERIFY(progress->grab().save(QStringLiteral(KEMBO_SCREENSHOT_DIR "/player-save-as-progress.png")));
        progress->close();
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    PlayerPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlayerPanelTest.moc"
