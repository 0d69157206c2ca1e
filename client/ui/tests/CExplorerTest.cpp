#include "browse/CommandUrl.h"
#include "codec/Codec.h"
#include "ui/CExplorer.h"

#include "ui/LocalPageRequestFilter.h"
#include "ui/PageLoadGate.h"
#include "ui/PageMenuCloser.h"
#include "ui/RendererCrashes.h"
#include "ui/RendererProcesses.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>
#include <signal.h>
#include <unistd.h>

using namespace kembo::client;

namespace {

const char* const ListPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><script>
function add(a, b) { return Number(a) + Number(b); }
function echo(x) { return x; }
function nothing() { }
var menuClosings = 0;
function hidemenuie5() { menuClosings++; }
function closedMenus() { return String(menuClosings); }
function thrower() { throw new Error('no'); }
function readBeside(name) {
  try { var r = new XMLHttpRequest(); r.open('GET', name, false); r.send(); return r.responseText; }
  catch (e) { return 'refused'; }
}
function openCommand() {
  window.open('http://127.0.0.1:9/media/1.flv?id=1&caption=' + encodeURIComponent('新闻 A&B')
              + '&type=[flv]&action=' + encodeURIComponent('播放'));
}
function loadPicture(url) {
  window.picture = 'waiting';
  var image = new Image();
  image.onload = function () { window.picture = 'loaded'; };
  image.onerror = function () { window.picture = 'failed'; };
  image.src = url;
}
function pictureState() { return window.picture || ''; }
function busy(ms) { var end = Date.now() + Number(ms); while (Date.now() < end) {} return 'done'; }
</script></head><body>list</body></html>)";

/// Serves one page to every request: a page that does not come from a file.
/// It counts the requests it answered.
class PageServer : public QTcpServer
{
public:
    explicit PageServer(QByteArray page, QByteArray type = "text/html; charset=utf-8")
        : m_page(std::move(page))
        , m_type(std::move(type))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
            {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    m_paths.append(QString::fromLatin1(request.split(' ').value(1)));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_type + "\r\nContent-Length: "
                                  + QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

    int requests() const { return m_requests; }
    /// The paths asked for, in the order the requests came.
    QStringList paths() const { return m_paths; }
    QUrl address(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path));
    }

private:
    QByteArray m_page;
    QByteArray m_type;
    int m_requests = 0;
    QStringList m_paths;
};

QByteArray pngPicture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace

/// CExplorer against real pages: a local template beside its list document,
/// and a page served over loopback.
class CExplorerTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_pagePath;

    bool loadPage(CExplorer& explorer)
    {
        QSignalSpy complete(&explorer, &CExplorer::documentComplete);
        explorer.navigate(m_pagePath);
        return complete.wait(30000) && explorer.hasDocument();
    }

    /// The web engine's renderer processes among this process's descendants:
    /// the children of its zygote (they keep the zygote's command line; the
    /// zygote without sandbox makes no renderers).
    static std::set<pid_t> rendererProcesses()
    {
        std::map<pid_t, pid_t> parentOf;
        std::map<pid_t, QByteArray> commandOf;
        QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (entries.hasNext())
        {
            bool number = false;
            const pid_t pid = entries.next().section(QLatin1Char('/'), -1).toInt(&number);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!number || !stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
                continue;
            const QByteArray fields = stat.readAll();
            parentOf[pid] = fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(1).toInt();
            commandOf[pid] = command.readAll();
        }
        const auto isZygote = [&](pid_t pid) {
            const QByteArray& command = commandOf[pid];
            return command.contains("QtWebEngineProcess") && command.contains("--type=zygote") &&
                   !command.contains("--no-zygote-sandbox");
        };
        std::set<pid_t> renderers;
        for (const auto& [pid, parent] : parentOf)
        {
            if (isZygote(parent) && parentOf[parent] == ::getpid())
                renderers.insert(pid);
        }
        return renderers;
    }

    static int messageBoxesShown()
    {
        int shown = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            shown += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
        return shown;
    }

private slots:
    void initTestCase()
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("XML"));
        m_pagePath = m_folder.filePath(QStringLiteral("XML/videolist.htm"));
        QFile page(m_pagePath);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(ListPage);
        page.close();
        QFile list(m_folder.filePath(QStringLiteral("XML/Video.xml")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("<VideoLists><VideoList No=\"-1\"/></VideoLists>");
    }

    /// A failed case must not leave later ones behind a closed gate.
    void cleanup() { PageLoadGate::open(); }

    void scriptCalls()
    {
        CExplorer explorer;
        QCOMPARE(explorer.callScript(QStringLiteral("add"), {"1", "2"}), QStringLiteral("-1")); // no document yet
        QVERIFY(loadPage(explorer));
        QCOMPARE(explorer.callScript(QStringLiteral("add"), {"2", "3"}), QStringLiteral("5"));
        const QString awkward = QStringLiteral("中文 ' \" \\ </script> );alert(1)//");
        QCOMPARE(explorer.callScript(QStringLiteral("echo"), {awkward}), awkward);
        QCOMPARE(explorer.callScript(QStringLiteral("missing")), QString());
        QCOMPARE(explorer.callScript(QStringLiteral("nothing")), QString());
        QCOMPARE(explorer.callScript(QStringLiteral("thrower")), QString());
    }

    void thePagesMenusCloseWhenTheProgramGoesToTheBackground()
    {
        CExplorer explorer;
        QVERIFY(loadPage(explorer));
        PageMenuCloser closer(&explorer, nullptr);
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_COMPARE_WITH_TIMEOUT(explorer.callScript(QStringLiteral("closedMenus")), QStringLiteral("1"), 10000);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        emit qApp->applicationStateChanged(Qt::ApplicationHidden);
        QTRY_COMPARE_WITH_TIMEOUT(explorer.callScript(QStringLiteral("closedMenus")), QStringLiteral("2"), 10000);
        // Coming back opens nothing and closes nothing more.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(explorer.callScript(QStringLiteral("closedMenus")), QStringLiteral("2"));
    }

    void busyPageDoesNotHoldTheCallerPastItsBound()
    {
        CExplorer explorer;
        QVERIFY(loadPage(explorer));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(explorer.callScript(QStringLiteral("busy"), {"4000"}, 300), QString());
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The page answers again once it is done.
        QTRY_COMPARE_WITH_TIMEOUT(explorer.callScript(QStringLiteral("add"), {"1", "1"}, 500), QStringLiteral("2"), 15000);
    }

    void localPageReadsTheDocumentBesideIt()
    {
        CExplorer explorer;
        QVERIFY(loadPage(explorer));
        QVERIFY(explorer.callScript(QStringLiteral("readBeside"), {"Video.xml"}).contains("VideoList"));
    }

    void remotePageReadsNoFiles()
    {
        PageServer server(ListPage);
        CExplorer explorer;
        QSignalSpy complete(&explorer, &CExplorer::documentComplete);
        explorer.navigate(QStringLiteral("http://127.0.0.1:%1/list.htm").arg(server.serverPort()));
        QVERIFY(complete.wait(30000));
        const QString fileUrl = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("XML/Video.xml"))).toString();
        const QString answer = explorer.callScript(QStringLiteral("readBeside"), {fileUrl});
        QVERIFY2(!answer.contains("VideoList"), qPrintable(answer));
    }

    void commandUrlGoesToTheCommandBrowserAndIsCancelled()
    {
        CExplorer list;
        CExplorer commands;
        list.setCommandBrowser(&commands);
        QList<QByteArray> caught;
        connect(&commands, &CExplorer::beforeNavigate2, this, [&caught](const QByteArray& url, bool* cancel) {
            caught.append(url);
            *cancel = true;
        });
        QSignalSpy commandLoads(&commands, &CExplorer::documentComplete);
        QVERIFY(loadPage(list));
        list.callScriptLater(QStringLiteral("openCommand"));
        QTRY_COMPARE_WITH_TIMEOUT(caught.size(), 1, 15000);
        const QByteArray raw = caught.first();
        QVERIFY2(raw.contains("caption=%E6%96%B0%E9%97%BB%20A%26B"), raw.constData()); // as the page encoded it
        const std::string decoded = CommandUrl::decode(raw.toStdString(), kembo::platform::Codec("GBK"));
        // The value's own "&" comes back full-width: it cannot start a parameter.
        QCOMPARE(QString::fromStdString(decoded),
                 QStringLiteral("http://127.0.0.1:9/media/1.flv?id=1&caption=新闻 A＆B&type=[flv]&action=播放"));
        QTest::qWait(200);
        QCOMPARE(commandLoads.count(), 0); // nothing was loaded there
        QCOMPARE(list.url(), QUrl::fromLocalFile(m_pagePath));
        QVERIFY(list.hasDocument());
    }

    void newWindowAddressWithoutCommandBrowser()
    {
        CExplorer explorer;
        explorer.setCatchNewWindows(true);
        QSignalSpy opened(&explorer, &CExplorer::newWindow3);
        QVERIFY(loadPage(explorer));
        explorer.callScriptLater(QStringLiteral("openCommand"));
        QVERIFY(opened.wait(15000));
        QVERIFY(opened.first().first().toByteArray().contains("action=%E6%92%AD%E6%94%BE"));
    }

    void navigateErrorKeepsTheContent()
    {
        CExplorer explorer;
        QVERIFY(loadPage(explorer));
        QSignalSpy errors(&explorer, &CExplorer::navigateError);
        explorer.navigate(m_folder.filePath(QStringLiteral("XML/missing.htm")));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(explorer.callScript(QStringLiteral("echo"), {"still"}), QStringLiteral("still"));

        const QUrl unreachable(QStringLiteral("http://127.0.0.1:1/unreachable.htm"));
        explorer.navigate(unreachable.toString());
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.last().first().toUrl(), unreachable);
        QCOMPARE(explorer.callScript(QStringLiteral("echo"), {"kept"}), QStringLiteral("kept"));
        QCOMPARE(explorer.url(), QUrl::fromLocalFile(m_pagePath));
        QVERIFY(explorer.grab().toImage().pixelColor(5, 5) != QColor(Qt::black));
    }

    // A local page reaches the network only for the portal's pictures, and
    // only when it is one of the program's own pages (under XML/).
    void localPagesLoadOnlyThePortalsPictures_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("fromPortal");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("program page, portal picture") << QStringLiteral("XML/videolist.htm") << true << true;
        QTest::newRow("program page, picture from elsewhere") << QStringLiteral("XML/videolist.htm") << false << false;
        QTest::newRow("other local page, portal picture") << QStringLiteral("elsewhere.htm") << true << false;
    }
    void localPagesLoadOnlyThePortalsPictures()
    {
        QFETCH(QString, page);
        QFETCH(bool, fromPortal);
        QFETCH(bool, loaded);
        PageServer portal(pngPicture(), "image/png");
        PageServer elsewhere(pngPicture(), "image/png");
        LocalPageRequestFilter::instance().allow(m_folder.filePath(QStringLiteral("XML")) + QLatin1Char('/'),
                                                 portal.address(QStringLiteral("video/type.asp")));
        QFile::copy(m_pagePath, m_folder.filePath(QStringLiteral("elsewhere.htm")));
        CExplorer explorer;
        QSignalSpy complete(&explorer, &CExplorer::documentComplete);
        explorer.navigate(m_folder.filePath(page));
        QVERIFY(complete.wait(30000));
        PageServer& server = fromPortal ? portal : elsewhere;
        explorer.callScriptLater(QStringLiteral("loadPicture"), {server.address(QStringLiteral("pic/1.png")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(explorer.callScript(QStringLiteral("pictureState")) != QStringLiteral("waiting"), 15000);
        QCOMPARE(explorer.callScript(QStringLiteral("pictureState")),
                 loaded ? QStringLiteral("loaded") : QStringLiteral("failed"));
        QCOMPARE(server.requests(), loaded ? 1 : 0);
    }

    void localPagesReadNothingElseFromThePortal()
    {
        PageServer portal(ListPage);
        LocalPageRequestFilter::instance().allow(m_folder.filePath(QStringLiteral("XML")) + QLatin1Char('/'),
                                                 portal.address(QString()));
        CExplorer explorer;
        QVERIFY(loadPage(explorer));
        const QString answer = explorer.callScript(QStringLiteral("readBeside"), {portal.address("list.htm").toString()});
        QVERIFY2(!answer.contains(QStringLiteral("function add")), qPrintable(answer));
        QCOMPARE(portal.requests(), 0);
    }

    /// A closed gate keeps the loads of browsers it does not let through,
    /// each browser's latest address, and runs them when it opens; after
    /// that every load runs at once.
    void aClosedGateHoldsLoadsUntilItOpens()
    {
        PageServer server(ListPage);
        CExplorer listArea;
        CExplorer side;
        auto* closedBeforeOpening = new CExplorer;
        PageLoadGate::close();
        PageLoadGate::letThrough(&listArea);
        side.navigate(server.address(QStringLiteral("first-choice")).toString());
        closedBeforeOpening->navigate(server.address(QStringLiteral("never")).toString());
        side.navigate(server.address(QStringLiteral("side")).toString());
        delete closedBeforeOpening;
        QVERIFY(loadPage(listArea));
        QCOMPARE(server.requests(), 0);
        QVERIFY(!side.hasDocument());

        QSignalSpy sideComplete(&side, &CExplorer::documentComplete);
        PageLoadGate::open();
        QVERIFY(!PageLoadGate::isClosed());
        QVERIFY(sideComplete.wait(30000));
        QCOMPARE(side.url(), server.address(QStringLiteral("side")));
        QCOMPARE(server.paths(), QStringList{QStringLiteral("/side")});
        QVERIFY(loadPage(side));
    }

    void theRendererLimitIsAddedOnce_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << "" << "--renderer-process-limit=1";
        QTest::newRow("others") << "--disable-gpu" << "--disable-gpu --renderer-process-limit=1";
        QTest::newRow("own limit") << "--renderer-process-limit=4 --disable-gpu"
                                   << "--renderer-process-limit=4 --disable-gpu";
    }

    void theRendererLimitIsAddedOnce()
    {
        QFETCH(QString, given);
        QFETCH(QString, result);
        QCOMPARE(QString::fromStdString(RendererProcesses::withLimit(given.toStdString(), 1)), result);
    }

    void aKilledRendererReloadsEveryPage()
    {
        CExplorer first;
        CExplorer second;
        QVERIFY(loadPage(first));
        QVERIFY(loadPage(second));
        // Once said nothing; again within the minute, said once for all pages.
        for (const int boxes : {0, 1})
        {
            QSignalSpy firstReloaded(&first, &CExplorer::documentComplete);
            QSignalSpy secondReloaded(&second, &CExplorer::documentComplete);
            const std::set<pid_t> renderers = rendererProcesses();
            QVERIFY(!renderers.empty());
            for (pid_t pid : renderers)
                QCOMPARE(::kill(pid, SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!firstReloaded.isEmpty() && !secondReloaded.isEmpty(), 30000);
            for (CExplorer* explorer : {&first, &second})
            {
                QVERIFY(explorer->hasDocument());
                QCOMPARE(explorer->url(), QUrl::fromLocalFile(m_pagePath));
                QCOMPARE(explorer->callScript(QStringLiteral("add"), {"2", "3"}), QStringLiteral("5"));
            }
            for (pid_t pid : rendererProcesses())
                QVERIFY(renderers.count(pid) == 0);
            QCOMPARE(messageBoxesShown(), boxes);
        }
    }

    void crashesWorthSaying_data()
    {
        // Reports as "pid@seconds since the one before", and whether each is said.
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QList<bool>>("told");
        QTest::newRow("one crash") << QStringList{"7@0"} << QList<bool>{false};
        QTest::newRow("again within a minute") << QStringList{"7@0", "8@30"} << QList<bool>{false, true};
        QTest::newRow("again at once") << QStringList{"7@0", "8@0"} << QList<bool>{false, true};
        QTest::newRow("again at the minute") << QStringList{"7@0", "8@60"} << QList<bool>{false, true};
        QTest::newRow("again after a minute") << QStringList{"7@0", "8@61"} << QList<bool>{false, false};
        QTest::newRow("every page of one crash") << QStringList{"7@0", "7@0", "7@1"} << QList<bool>{false, false, false};
        QTest::newRow("every page of the second") << QStringList{"7@0", "8@5", "8@0"} << QList<bool>{false, true, false};
        QTest::newRow("a third soon after") << QStringList{"7@0", "8@20", "9@20"} << QList<bool>{false, true, true};
        QTest::newRow("once a while") << QStringList{"7@0", "8@90", "9@90"} << QList<bool>{false, false, false};
        QTest::newRow("an unknown renderer") << QStringList{"7@0", "0@1"} << QList<bool>{false, false};
    }

    void crashesWorthSaying()
    {
        QFETCH(QStringList, reports);
        QFETCH(QList<bool>, told);
        RendererCrashes crashes;
        RendererCrashes::Clock::time_point now{};
        for (int i = 0; i < reports.size(); ++i)
        {
            now += std::chrono::seconds(reports[i].section('@', 1).toInt());
            QCOMPARE(crashes.note(reports[i].section('@', 0, 0).toLongLong(), now), told[i]);
        }
    }

    void scriptCallQuotesItsArguments()
    {
        const QString call = CExplorer::scriptCall(QStringLiteral("f\"x"), {QStringLiteral("a'b")});
        QVERIFY(call.contains(QStringLiteral("[\"f\\\"x\"]")));
        QVERIFY(call.contains(QStringLiteral("[\"a'b\"]")));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // One renderer for every page, as the program has it.
    RendererProcesses::limitForThisProcess();
    QApplication application(argc, argv);
    CExplorerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CExplorerTest.moc"
