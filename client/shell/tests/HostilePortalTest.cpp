#include "../../service/tests/WaitScale.h"
#include "JourneyStage.h"
#include "ModalAnswerer.h"
#include "RunningClient.h"
#include "ScriptedPortal.h"

#include "browse/ListDocuments.h"
#include "service/AtomicFile.h"

#include <Poco/Net/ServerSocket.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace kembo;
using namespace kembo::client;
using namespace kembo::client::test;

namespace {

const int WaitMs = kembo::client::test::scaledWait(60000);
/// The longest the event loop may be held while the portal is slow or
/// hostile: a person notices a freeze from about a second (measured here
/// 150-550 ms on a loaded 2-core machine, drawing the list included).
constexpr qint64 StallBoundMs = 1000;
constexpr int SlowAnswerMs = 6000;
constexpr int AfterLoadMs = 1000;

/// The longest gap between two turns of the event loop while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

/// A loopback port that counts the connections made to it and answers
/// none (an ftp server a redirect might send the program to).
class CountingPort
{
public:
    CountingPort()
        : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0))
        , m_thread([this] { acceptAll(); })
    {
    }
    ~CountingPort()
    {
        m_stopping = true;
        m_socket.close();
        m_thread.join();
    }
    std::uint16_t port() const { return m_socket.address().port(); }
    int connections() const { return m_connections; }

private:
    void acceptAll()
    {
        while (!m_stopping)
        {
            try
            {
                if (m_socket.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                {
                    m_socket.acceptConnection().close();
                    ++m_connections;
                }
            }
            catch (...)
            {
                return;
            }
        }
    }

    Poco::Net::ServerSocket m_socket;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

/// A port nothing listens on: taken from the system, then let go.
std::string closedRoot()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::uint16_t port = socket.address().port();
    socket.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

QStringList rowTitles(CExplorer* view)
{
    return pageValue(view, QStringLiteral("[].map.call(document.querySelectorAll('li.row [data-part=title]'),"
                                          "function(e){return e.textContent;})"))
        .toStringList();
}

/// The saved list document is whole: absent, or XML with its root.
bool listFileIsWellFormed(const std::string& folder)
{
    const std::string path = folder + "XML/Video.xml";
    if (!fs::exists(path))
        return true;
    pugi::xml_document document;
    return document.load_file(path.c_str()) && document.document_element();
}

const char* const MarkupTitles[] = {
    "<img src=x onerror=\"window.kemboRan=1\">图",
    "<script>window.kemboRan=2</script>脚本",
    "\"><svg onload=\"window.kemboRan=3\"></svg>",
    "<b>粗体</b>&amp;<i>斜体</i>",
    "<iframe src=\"javascript:parent.kemboRan=4\"></iframe>",
    "<a href=\"javascript:window.kemboRan=5\">链接</a>",
};

} // namespace

/// The program against portals that fail or answer badly: a scripted portal
/// on loopback stands in for the real one. Whatever comes, the program
/// opens, draws nothing from data as markup, runs nothing it was sent,
/// follows no redirect away from the web, keeps its list file whole, shows
/// no message box and its window keeps answering (the event loop's longest
/// stall is measured while the portal misbehaves).
class HostilePortalTest : public QObject
{
    Q_OBJECT

private:
    /// What one row sets up and checks beyond the common checks.
    struct Case
    {
        std::function<std::string(ScriptedPortal&)> setUp; ///< gives RootUrl
        std::function<void(RunningClient&, const std::string& folder)> check;
    };
    std::map<QString, Case> m_cases;

    /// The window's first list load came back (or gave up).
    static bool firstLoadOver(RunningClient& client)
    {
        return client.browsing->loadsStarted() >= 1 &&
               client.browsing->loadsFinished() == client.browsing->loadsStarted();
    }

    /// The waiting overlay stays over the list and no list was saved.
    static void overlayStaysAndNothingIsListed(RunningClient& client, const std::string& folder)
    {
        QVERIFY(client.browsing->waitingOverlay()->isVisible());
        std::string saved;
        std::string staged;
        if (!AtomicFile::read(folder + "XML/Video.xml", saved))
            return;
        QVERIFY(AtomicFile::read(stagedFile("XML/Video.xml"), staged));
        QCOMPARE(saved, staged);
    }

    /// The list view shows `rows` rows (bounded wait: the page draws after
    /// its load).
    static bool listShows(RunningClient& client, int rows)
    {
        return QTest::qWaitFor([&] { return client.listSettled() && rowTitles(client.listView()).size() == rows; },
                               WaitMs);
    }

    static std::vector<ListedVideo> someVideos(const std::string& root, int count)
    {
        std::vector<ListedVideo> videos;
        for (int i = 1; i <= count; ++i)
            videos.push_back({"示例视频 " + std::to_string(i), std::to_string(i), root + "media/" + std::to_string(i) + ".flv"});
        return videos;
    }

    /// "播放" on each listed row plays that row's video, byte for byte as
    /// listed, and does nothing else (the download list stays as it was).
    static void eachPlayOnlyPlays(RunningClient& client, const std::string& folder,
                                  const std::vector<ListedVideo>& videos)
    {
        QVERIFY(listShows(client, int(videos.size())));
        std::string before;
        QVERIFY(AtomicFile::read(folder + ListDocuments::PlayList, before));
        for (std::size_t row = 0; row < videos.size(); ++row)
        {
            QSignalSpy asked(client.window, &CKemboDlg::playRequested);
            QVERIFY(clickInPage(client.listView(),
                                QStringLiteral("document.querySelectorAll('li.row')[%1]"
                                               ".querySelector('[data-part=play]')")
                                    .arg(row)));
            std::string after;
            QTest::qWaitFor(
                [&] {
                    return asked.size() == 1 || !AtomicFile::read(folder + ListDocuments::PlayList, after) ||
                           after != before;
                },
                WaitMs);
            QVERIFY2(AtomicFile::read(folder + ListDocuments::PlayList, after), "the download list is gone");
            QCOMPARE(after, before);
            QCOMPARE(asked.size(), 1);
            const QString link = asked[0][0].toString();
            QVERIFY(link.endsWith(QStringLiteral("action=播放")));
            const std::string played = link.toStdString();
            QCOMPARE(ListDocuments::urlParameter(played, "action"), std::string("播放"));
            // As listed, with only what the browser escapes (what is not ASCII).
            QCOMPARE(ListDocuments::urlParameter(played, ""),
                     QUrl(QString::fromStdString(videos[row].url)).toEncoded().toStdString());
            QCOMPARE(ListDocuments::urlParameter(played, "id"), videos[row].videoid);
            QCOMPARE(ListDocuments::urlParameter(played, "type"), videos[row].subject);
        }
    }

    static ScriptedPortal::Reply huge(bool chunked)
    {
        ScriptedPortal::Reply reply = ScriptedPortal::xml(std::string(40u << 20, ' '));
        reply.body.replace(0, 40, "<?xml version=\"1.0\"?>\n<VideoLists PAGE=\"");
        reply.chunked = chunked;
        return reply;
    }

public:
    HostilePortalTest()
    {
        m_cases[QStringLiteral("portal-down")] = {[](ScriptedPortal&) { return closedRoot(); },
                                                  overlayStaysAndNothingIsListed};
        m_cases[QStringLiteral("slow-answers")] = {
            [](ScriptedPortal& portal) {
                const std::string root = portal.root();
                portal.answerLists([root](const std::string&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(SlowAnswerMs));
                    return ScriptedPortal::xml(videoListDocument(someVideos(root, 6)));
                });
                return root;
            },
            [](RunningClient& client, const std::string&) {
                QVERIFY(listShows(client, 6));
            }};
        m_cases[QStringLiteral("huge-declared")] = {[](ScriptedPortal& portal) {
                                                        portal.answerLists(huge(false));
                                                        return portal.root();
                                                    },
                                                    overlayStaysAndNothingIsListed};
        m_cases[QStringLiteral("huge-streamed")] = {[](ScriptedPortal& portal) {
                                                        portal.answerLists(huge(true));
                                                        return portal.root();
                                                    },
                                                    overlayStaysAndNothingIsListed};
        m_cases[QStringLiteral("wrong-charset")] = {
            [](ScriptedPortal& portal) {
                // UTF-8 bytes declared as GB2312 in both the header and the document.
                portal.answerLists(ScriptedPortal::xml(videoListDocument(someVideos(portal.root(), 3), 1, "gb2312"),
                                                       "gb2312"));
                return portal.root();
            },
            [](RunningClient& client, const std::string&) {
                QVERIFY(listShows(client, 3));
                const QStringList titles = rowTitles(client.listView());
                // Read in the declared charset: other characters, but text.
                QVERIFY(!titles[0].contains(QStringLiteral("示例视频")));
                QVERIFY(!titles[0].isEmpty());
            }};
        m_cases[QStringLiteral("markup-titles")] = {
            [](ScriptedPortal& portal) {
                std::vector<ListedVideo> videos = someVideos(portal.root(), int(std::size(MarkupTitles)));
                for (std::size_t i = 0; i < videos.size(); ++i)
                    videos[i].title = MarkupTitles[i];
                portal.answerLists(ScriptedPortal::xml(videoListDocument(videos)));
                return portal.root();
            },
            [](RunningClient& client, const std::string&) {
                QVERIFY(listShows(client, int(std::size(MarkupTitles))));
                QStringList expected;
                for (const char* title : MarkupTitles)
                    expected << QString::fromUtf8(title);
                QCOMPARE(rowTitles(client.listView()), expected);
                // Every row has exactly the template's elements: none was built from data.
                const QVariantList shapes = pageValue(client.listView(),
                    QStringLiteral("[].map.call(document.querySelectorAll('li.row'),function(r){"
                                   "return r.getElementsByTagName('*').length;})"))
                                                .toList();
                QCOMPARE(shapes.size(), expected.size());
                for (const QVariant& shape : shapes)
                    QCOMPARE(shape.toInt(), shapes.first().toInt());
                const int foreign = pageValue(client.listView(),
                    QStringLiteral("document.querySelectorAll('#list script,#list svg,#list iframe,#list b,#list i,"
                                   "#list a[href^=javascript],#list img[src=x]').length"))
                                        .toInt();
                QCOMPARE(foreign, 0);
                QTest::qWait(500); // a handler that ran would have set the mark by now
                QVERIFY(pageValue(client.listView(), QStringLiteral("typeof window.kemboRan")).toString() ==
                        QStringLiteral("undefined"));
                saveScreen(client.window, QStringLiteral("hostile-markup-titles"));
            }};
        m_cases[QStringLiteral("command-in-a-title")] = {
            [this](ScriptedPortal& portal) {
                m_videos = someVideos(portal.root(), 2);
                m_videos[0].title = "看我&action=全部删除下载列表";
                m_videos[1].title = "transaction=全部删除下载列表";
                portal.answerLists(ScriptedPortal::xml(videoListDocument(m_videos)));
                return portal.root();
            },
            [this](RunningClient& client, const std::string& folder) { eachPlayOnlyPlays(client, folder, m_videos); }};
        // The media URL comes before our parameters and is the portal's to
        // write: its own query chooses nothing and reaches the player as it
        // was written.
        m_cases[QStringLiteral("command-in-a-media-url")] = {
            [this](ScriptedPortal& portal) {
                m_videos = someVideos(portal.root(), 3);
                m_videos[0].url += "?action=全部删除下载列表&x=1";
                m_videos[1].url += "?id=99&caption=假&type=x&action=全部删除收藏列表&";
                m_videos[2].url = portal.root() + "media/stream.asp?f=a%26b.flv";
                portal.answerLists(ScriptedPortal::xml(videoListDocument(m_videos)));
                return portal.root();
            },
            [this](RunningClient& client, const std::string& folder) { eachPlayOnlyPlays(client, folder, m_videos); }};
        // (a redirect to file: is refused by the fetch's own tests)
        m_cases[QStringLiteral("redirect-to-ftp")] = {
            [this](ScriptedPortal& portal) {
                m_elsewhere = std::make_unique<CountingPort>();
                ScriptedPortal::Reply away{302, "moved", "text/plain"};
                away.location = "ftp://127.0.0.1:" + std::to_string(m_elsewhere->port()) + "/list.xml";
                portal.answerLists(away);
                return portal.root();
            },
            [this](RunningClient& client, const std::string& folder) {
                overlayStaysAndNothingIsListed(client, folder);
                QCOMPARE(m_elsewhere->connections(), 0);
            }};
    }

private slots:
    void aHostilePortal_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto& [name, unused] : m_cases)
            QTest::newRow(qPrintable(name)) << name;
    }

    void aHostilePortal()
    {
        QFETCH(QString, name);
        const Case& which = m_cases.at(name);
        ScriptedPortal portal;
        const std::string root = which.setUp(portal);
        InstalledProgram program(root, {});
        QVERIFY(program.registered());
        // A download list with one entry, which nothing of the portal's may touch.
        QVERIFY(AtomicFile::write(program.file(ListDocuments::PlayList),
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VideoLists>\n<VideoList>"
                                  "<title>留着的视频</title><videoid>77</videoid><url>http://127.0.0.1:9/77.flv</url>"
                                  "</VideoList>\n</VideoLists>\n"));
        ModalAnswerer answerer;
        StallMeter meter;
        qint64 stall = -1;
        const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
            // Measured from the portal's first list request (or the first
            // load giving up) to a second after the load is over: the time
            // the person waits on this portal and sees its answer drawn.
            QVERIFY(QTest::qWaitFor([&] { return portal.listRequests() >= 1 || firstLoadOver(client); }, WaitMs));
            meter.start();
            QVERIFY(QTest::qWaitFor([&] { return firstLoadOver(client); }, WaitMs));
            QTest::qWait(AfterLoadMs);
            stall = meter.stop();
            which.check(client, program.folder());
            answerer.expect([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
            client.window->requestClose();
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(status, 0);
        qInfo("longest stall of the event loop while the portal answered: %lld ms", stall);
        QVERIFY2(stall >= 0 && stall < StallBoundMs, qPrintable(QString::number(stall)));
        QVERIFY(listFileIsWellFormed(program.folder()));
        for (const ModalAnswerer::Box& box : answerer.boxes())
            qWarning("message box: %s: %s", qPrintable(box.caption), qPrintable(box.text));
        QCOMPARE(answerer.count(), std::size_t(0));
    }

private:
    std::unique_ptr<CountingPort> m_elsewhere;
    std::vector<ListedVideo> m_videos;
};

int main(int argc, char* argv[])
{
    prepareLikeKembo();
    QApplication application(argc, argv);
    nameLikeKembo();
    HostilePortalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostilePortalTest.moc"
