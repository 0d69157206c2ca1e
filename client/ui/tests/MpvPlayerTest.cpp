#include "../../service/tests/LoopbackServer.h"
#include "ui/MpvPlayer.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kembo::client;

namespace {

constexpr int WaitMs = 20000;
/// The clip served: far longer than the core may read ahead.
constexpr int ClipSeconds = 60;

/// A small Flash video of `ClipSeconds` (a key frame a second), or empty
/// when ffmpeg cannot make it.
QByteArray makeClip(const QString& folder)
{
    const QString path = folder + QStringLiteral("/clip.flv");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(ClipSeconds), "-c:v", "flv1",
                  "-g", "10", "-y", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

/// The player's core as the panel uses it, against a clip on a loopback
/// HTTP server: what it keeps in memory while playing and after a stop.
class MpvPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QByteArray clip = makeClip(m_folder.path());
        QVERIFY2(!clip.isEmpty(), "ffmpeg made no clip");
        kembo::client::test::LoopbackServer::Reply reply;
        reply.body = clip.toStdString();
        reply.contentType = "video/x-flv";
        m_server.answer("/clip.flv", reply);
    }

    void theCoreRunsNoScript_data()
    {
        QTest::addColumn<QByteArray>("script");
        for (const char* name : {"console", "stats", "auto_profiles", "osc", "ytdl_hook"})
            QTest::newRow(name) << QByteArray(name);
    }

    void theCoreRunsNoScript()
    {
        QFETCH(QByteArray, script);
        MpvPlayer player;
        QVERIFY(player.isReady());
        // The probe finds a client that is there: the player's own.
        QVERIFY(player.runsScript("main"));
        QVERIFY(!player.runsScript(script.constData()));
    }

    void aClipIsReadABoundedTimeAheadAndLetGoAtTheStop()
    {
        MpvPlayer player;
        QSignalSpy started(&player, &MpvPlayer::started);
        player.load(QString::fromStdString(m_server.root() + "clip.flv"));
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));
        player.setPaused(true);
        // Paused near the start, the core reads ahead until its bound.
        QVERIFY(QTest::qWaitFor([&] { return player.coreProperty("demuxer-cache-idle") == QLatin1String("yes"); },
                                WaitMs));
        const double ahead = player.coreProperty("demuxer-cache-duration").toDouble();
        const double position = player.position();
        QVERIFY2(ahead >= 5 && ahead <= 12, qPrintable(QStringLiteral("%1 s ahead of %2 s").arg(ahead).arg(position)));

        player.stop();
        QVERIFY(QTest::qWaitFor([&] { return player.coreProperty("path").isNull(); }, WaitMs));
        QVERIFY(player.coreProperty("demuxer-cache-duration").isNull());
        QVERIFY(!player.isLoaded());
    }

private:
    QTemporaryDir m_folder;
    kembo::client::test::LoopbackServer m_server;
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    MpvPlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MpvPlayerTest.moc"
