#include "../../service/tests/LoopbackServer.h"
#include "../../service/tests/TempFolder.h"
#include "../../service/tests/WaitScale.h"
#include "../../service/tests/DemoPortal.h"
#include "PageViews.h"
#include "../../service/tests/PortalRequestLog.h"

#include "browse/ListDocuments.h"
#include "browse/RecentText.h"
#include "profile/Profile.h"
#include "shell/mainwindow/BrowseViews.h"
#include "shell/mainwindow/CDlgShowWaiting.h"
#include "shell/mainwindow/CDlgVideoClassify.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <filesystem>
#include <future>
#include <memory>

using namespace kembo::client;
using kembo::client::test::DemoPortal;
using kembo::client::test::LoopbackServer;
using kembo::client::test::PortalRequestLog;
using kembo::client::test::TempFolder;

/// The main window's portal browser against the demo portal in this process
/// (no media): tabs, categories, search, paging, the local views, a script
/// click in a real page, and screenshots of the list view.
class BrowseViewsTest : public QObject
{
    Q_OBJECT

private:
    static inline const int WaitMs = kembo::client::test::scaledWait(20000);

    TempFolder m_folder;
    TempFolder m_portalData;
    std::unique_ptr<DemoPortal> m_portal;
    std::unique_ptr<PortalRequestLog> m_log;
    ShellContext m_context;

    /// A program folder with the staged pages, its portal address at `root`.
    void pointAt(const std::string& root)
    {
        kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl", root);
        m_context.endpoints.load(m_folder.path());
    }

    struct Window
    {
        explicit Window(ShellContext& context) : dialog(context), views(dialog, context) {}
        CKemboDlg dialog;
        BrowseViews views;
    };

    std::unique_ptr<Window> openWindow()
    {
        auto window = std::make_unique<Window>(m_context);
        window->views.setPlainPauseMs(0);
        window->dialog.show();
        return window;
    }

    /// Waits until every started load has come back and the list view holds
    /// a finished document with the overlay gone.
    static bool settled(Window& window)
    {
        const bool done = QTest::qWaitFor(
            [&] {
                return window.views.loadsFinished() == window.views.loadsStarted() &&
                       !window.views.waitingOverlay()->isVisible() && window.dialog.listView()->hasDocument();
            },
            WaitMs);
        if (!done)
            qWarning("not settled: loads %d of %d, overlay %d, document %d (%s)", window.views.loadsFinished(),
                     window.views.loadsStarted(), window.views.waitingOverlay()->isVisible(),
                     window.dialog.listView()->hasDocument(), qPrintable(window.dialog.listView()->url().toString()));
        return done;
    }

    /// Answers of loads not (yet) moved into place beside "XML/Video.xml".
    int answerFilesLeft() const
    {
        return QDir(QString::fromStdString(m_folder.path() + "XML")).entryList({"Video.xml.answer-*"}).size();
    }

    static QString pageLabel(Window& window)
    {
        return static_cast<QLabel*>(window.dialog.control(CKemboDlg::PageLabel))->text();
    }

    std::vector<std::string> requestsSince(std::size_t first) const
    {
        const auto lines = m_log->lines();
        return {lines.begin() + std::min(first, lines.size()), lines.end()};
    }

    static QVariant evaluate(CExplorer* view, const QString& script) { return test::evaluate(view, script); }

    /// Rows drawn by the list page (its thumbnails have loaded or failed).
    static bool rowsDrawn(CExplorer* view, int atLeast)
    {
        return QTest::qWaitFor(
            [&] {
                return evaluate(view, QStringLiteral("document.querySelectorAll('[data-part=title]').length"))
                           .toInt() >= atLeast;
            },
            WaitMs);
    }

    /// The window as a person sees it: the web views painted into their places.
    static void saveShot(Window& window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        QTest::qWait(400);
        const QPixmap shot = test::grabWithPages(window.dialog);
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/browse-%1.png").arg(name);
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_STAGE_DIR "/KemboResource.rcc"));
        std::filesystem::copy(KEMBO_STAGE_DIR "/XML", m_folder.path() + "XML",
                              std::filesystem::copy_options::recursive);
        ::setenv("XDG_CONFIG_HOME", (m_portalData.path() + "config").c_str(), 1);
        m_log = std::make_unique<PortalRequestLog>();
        m_portal = std::make_unique<DemoPortal>();
        m_context.programFolder = m_folder.path();
    }

    void init() { pointAt(m_portal->root()); }

    void cleanupTestCase() { m_portal.reset(); }

    void startShowsTheFirstTabsList()
    {
        const std::size_t before = m_log->size();
        auto window = openWindow();
        QVERIFY(settled(*window));
        QCOMPARE(pageLabel(*window), QStringLiteral("1/2 "));
        QVERIFY(window->dialog.listView()->url().path().endsWith(QStringLiteral("/XML/videolist.htm")));
        QCOMPARE(window->dialog.listView()->geometry(), BrowseViews::ListViewPlace);
        QVERIFY(rowsDrawn(window->dialog.listView(), 8));
        const auto requests = requestsSince(before);
        QVERIFY(std::find(requests.begin(), requests.end(), "GET /video/type.asp?type1=%D7%DB%BA%CF&type2=&page=1") !=
                requests.end());
        // The page heads itself with the category, decoded for it.
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(window->dialog.listView(), QStringLiteral("document.body.innerText.indexOf('综合') >= 0")).toBool(),
            true, WaitMs);
    }

    void categoryPanelFollowsTheTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QList<int>>("headerYs");
        QTest::addColumn<int>("browserY");
        QTest::newRow("1101") << 1101 << QList<int>{0, 339, 366, 393, 420} << 27;
        QTest::newRow("1103") << 1103 << QList<int>{0, 27, 54, 393, 420} << 81;
        QTest::newRow("1105") << 1105 << QList<int>{0, 27, 54, 81, 108} << 135;
    }
    void categoryPanelFollowsTheTab()
    {
        QFETCH(int, tab);
        QFETCH(QList<int>, headerYs);
        QFETCH(int, browserY);
        auto window = openWindow();
        QVERIFY(settled(*window));
        const std::size_t before = m_log->size();
        window->dialog.button(tab)->click();
        CDlgVideoClassify* panel = window->views.categoryPanel();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(panel->header(1101 + i)->y(), headerYs[i]);
        QCOMPARE(panel->subjectBrowser()->y(), browserY);
        QTRY_VERIFY_WITH_TIMEOUT(panel->subjectBrowser()->url().fileName() ==
                                     QStringLiteral("VideoSubject_%1.htm").arg(tab - 1100),
                                 WaitMs);
        if (tab == 1105)
        {
            QTest::qWait(300);
            QCOMPARE(m_log->size(), before); // "我的KM" loads no list
        }
        else
            QVERIFY(settled(*window));
    }

    void aCategoryPickedInItsPageLoadsWithType2()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        CExplorer* subjects = window->views.categoryPanel()->subjectBrowser();
        QTRY_VERIFY_WITH_TIMEOUT(subjects->hasDocument(), WaitMs);
        const std::size_t before = m_log->size();
        const int started = window->views.loadsStarted();
        // A script click on the entry 电影, as a person's click would run it.
        QVERIFY(evaluate(subjects, QStringLiteral("(function(){var a=[].find.call(document.querySelectorAll('a,button,li,[data-caption]'),"
                                                  "function(e){return e.textContent.trim()==='电影';});"
                                                  "if(!a)return false;a.click();return true;})()"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(window->views.loadsStarted() > started, WaitMs);
        QVERIFY(settled(*window));
        const auto requests = requestsSince(before);
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0], std::string("GET /video/type.asp?type1=%D7%DB%BA%CF&type2=%B5%E7%D3%B0&page=1"));
    }

    void searchPagesAndStopsAtItsEnds()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        auto* box = static_cast<QLineEdit*>(window->dialog.control(CKemboDlg::SearchBox));
        const std::size_t before = m_log->size();
        window->dialog.button(CKemboDlg::SearchButton)->click(); // empty box: nothing
        QTest::qWait(200);
        QCOMPARE(m_log->size(), before);

        box->setText(QStringLiteral("示例视频"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(settled(*window));
        const int pages = window->views.paging().pageCount();
        QVERIFY(pages >= 3);
        QCOMPARE(pageLabel(*window), QStringLiteral("1/%1 ").arg(pages));
        window->dialog.button(1121)->click(); // 上一页 on page 1
        window->dialog.button(1120)->click(); // 首页 on page 1
        window->dialog.button(1122)->click(); // 下一页
        QVERIFY(settled(*window));
        window->dialog.button(1123)->click(); // 尾页
        QVERIFY(settled(*window));
        QCOMPARE(pageLabel(*window), QStringLiteral("%1/%1 ").arg(pages));
        const std::size_t atEnd = m_log->size();
        window->dialog.button(1122)->click(); // 下一页 on the last page
        window->dialog.button(1123)->click();
        QTest::qWait(200);
        QCOMPARE(m_log->size(), atEnd);
        saveShot(*window, QStringLiteral("search-last-page"));

        const std::string stem = "GET /video/search.asp?keyword=%CA%BE%C0%FD%CA%D3%C6%B5&page=";
        const std::vector<std::string> expected{stem + "1", stem + "2", stem + std::to_string(pages)};
        QCOMPARE(requestsSince(before), expected);
    }

    void aZeroPageAnswerLeavesTheOverlay()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        const QString label = pageLabel(*window);
        LoopbackServer scripted;
        scripted.answer("/video/search.asp",
                        LoopbackServer::Reply{200, "<VideoLists PAGE=\"0\" PAGETOTAL=\"0\" RECORDCOUNTS=\"0\"/>",
                                              "text/xml"});
        pointAt(scripted.root());
        const int finished = window->views.loadsFinished();
        static_cast<QLineEdit*>(window->dialog.control(CKemboDlg::SearchBox))->setText(QStringLiteral("无"));
        window->dialog.button(CKemboDlg::SearchButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->views.loadsFinished() > finished, WaitMs);
        QTest::qWait(300);
        QVERIFY(window->views.waitingOverlay()->isVisible());
        QCOMPARE(window->views.waitingOverlay()->geometry(), BrowseViews::ListViewPlace);
        QCOMPARE(pageLabel(*window), label);
        QCOMPARE(window->views.paging().pageCount(), 2);
        QCOMPARE(scripted.requests().size(), std::size_t(1));
        saveShot(*window, QStringLiteral("waiting"));
    }

    void aLateAnswerNeverReplacesTheListChosenAfterIt()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        // The first search's answer is held back until the second has shown.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        LoopbackServer scripted;
        scripted.answer("/video/search.asp", [released](const std::string& target) {
            const bool slow = target.find("keyword=slow") != std::string::npos;
            if (slow)
                released.wait();
            const std::string id = slow ? "555" : "777";
            return LoopbackServer::Reply{
                200,
                "<VideoLists PAGE=\"1\" PAGETOTAL=\"" + std::string(slow ? "5" : "3") +
                    "\" RECORDCOUNTS=\"1\"><VideoList No=\"1\"><subject>[flv]</subject><color/><title>t" + id +
                    "</title><videoid>" + id + "</videoid><url>http://127.0.0.1:1/" + id + ".flv</url></VideoList>"
                    "</VideoLists>",
                "text/xml"};
        });
        pointAt(scripted.root());
        auto* box = static_cast<QLineEdit*>(window->dialog.control(CKemboDlg::SearchBox));
        const int finished = window->views.loadsFinished();
        for (const char* keyword : {"slow", "fast"}) {
            box->setText(QString::fromLatin1(keyword));
            window->dialog.button(CKemboDlg::SearchButton)->click();
        }
        const std::string videos = m_folder.path() + "XML/Video.xml";
        QTRY_VERIFY_WITH_TIMEOUT(window->views.loadsFinished() == finished + 1, WaitMs);
        QVERIFY(settled(*window) || window->views.loadsFinished() == finished + 1);
        QVERIFY(ListDocuments::listContains(videos, "videoid", "777"));
        QCOMPARE(pageLabel(*window), QStringLiteral("1/3 "));
        release.set_value();
        QVERIFY(settled(*window));
        // The late answer came and went: the list shown is the one chosen last.
        QVERIFY(ListDocuments::listContains(videos, "videoid", "777"));
        QVERIFY(!ListDocuments::listContains(videos, "videoid", "555"));
        QCOMPARE(pageLabel(*window), QStringLiteral("1/3 "));
        QCOMPARE(window->views.paging().pageCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(answerFilesLeft() == 0, WaitMs);
        QCOMPARE(scripted.requests().size(), std::size_t(2));
    }

    void favouritesShowAfterASearch()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        const std::string favourites = m_folder.path() + ListDocuments::FavoriteList;
        std::filesystem::remove(favourites);
        window->dialog.button(CKemboDlg::FavouritesButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->dialog.listView()->url().fileName() == QStringLiteral("Favorite.htm"), WaitMs);
        // No favourites: the list the pages read is empty, not the last results.
        QCOMPARE(ListDocuments::listContains(m_folder.path() + "XML/Video.xml", "videoid", "1"), false);
        QCOMPARE(pageLabel(*window), QStringLiteral("1/2 ")); // unchanged by a local view
        QCOMPARE(window->views.paging().pageCount(), 1);

        RecentText recent;
        ListDocuments(m_folder.path(), recent)
            .insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment,
                               m_portal->root() + "media/1.flv", "收藏的视频", "4242", "[flash]");
        static_cast<QLineEdit*>(window->dialog.control(CKemboDlg::SearchBox))->setText(QStringLiteral("示例视频"));
        window->dialog.button(CKemboDlg::SearchButton)->click();
        QVERIFY(settled(*window));
        window->dialog.button(CKemboDlg::FavouritesButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->dialog.listView()->url().fileName() == QStringLiteral("Favorite.htm") &&
                                     window->dialog.listView()->hasDocument(),
                                 WaitMs);
        QVERIFY(ListDocuments::listContains(m_folder.path() + "XML/Video.xml", "videoid", "4242"));
        QCOMPARE(window->dialog.button(CKemboDlg::CategoryTitle)->pictureNumber(ButtonPicture::Normal), 308);
        QVERIFY(rowsDrawn(window->dialog.listView(), 1));
        std::filesystem::remove(favourites);
    }

    void aScriptClickInARowArrivesAsACommand()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        QVERIFY(rowsDrawn(window->dialog.listView(), 8));
        QSignalSpy plays(&window->dialog, &CKemboDlg::playRequested);
        window->dialog.togglePanel(); // narrow: playing widens it
        QVERIFY(evaluate(window->dialog.listView(),
                         QStringLiteral("(function(){var b=document.querySelector('[data-part=play]');"
                                        "if(!b)return false;b.click();return true;})()"))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(plays.size(), 1, WaitMs);
        const std::string link = plays[0][0].toString().toStdString();
        QCOMPARE(plays[0][1].toBool(), false);
        QCOMPARE(ListDocuments::urlParameter(link, "action"), std::string("播放"));
        QVERIFY(!ListDocuments::urlParameter(link, "id").empty());
        QVERIFY(ListDocuments::urlParameter(link, "").rfind(m_portal->root(), 0) == 0);
        QVERIFY(!window->dialog.isNarrow());
    }

    void screenshots()
    {
        auto window = openWindow();
        QVERIFY(settled(*window));
        for (int tab = 1101; tab <= 1105; ++tab)
        {
            window->dialog.button(tab)->click();
            if (tab != 1105)
                QVERIFY(settled(*window));
            QVERIFY(rowsDrawn(window->dialog.listView(), 1));
            QTRY_VERIFY_WITH_TIMEOUT(window->views.categoryPanel()->subjectBrowser()->hasDocument(), WaitMs);
            saveShot(*window, QStringLiteral("tab-%1").arg(tab));
        }
        auto* box = static_cast<QLineEdit*>(window->dialog.control(CKemboDlg::SearchBox));
        box->setText(QStringLiteral("示例视频"));
        window->dialog.button(CKemboDlg::SearchButton)->click();
        QVERIFY(settled(*window));
        QVERIFY(rowsDrawn(window->dialog.listView(), 8));
        saveShot(*window, QStringLiteral("search"));
        QVERIFY(evaluate(window->dialog.listView(),
                         QStringLiteral("(function(){var b=document.querySelector('[data-part=more]');"
                                        "if(!b)return false;b.click();return true;})()"))
                    .toBool());
        saveShot(*window, QStringLiteral("menu"));
        box->setText(QStringLiteral("没有这样的视频"));
        window->dialog.button(CKemboDlg::SearchButton)->click();
        QVERIFY(settled(*window));
        saveShot(*window, QStringLiteral("empty"));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    BrowseViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BrowseViewsTest.moc"
