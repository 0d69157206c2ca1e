#include "codec/Codec.h"
#include "shell/app/SingleInstance.h"

#include <QLocalSocket>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>
#include <sys/stat.h>

/// Real processes of the start's first step against each other.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::vector<std::unique_ptr<QProcess>> m_processes;

    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();

    QProcess* start(const QString& folder, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setProcessEnvironment(m_environment);
        process->start(QStringLiteral(KEMBO_INSTANCE_PROBE), QStringList{folder} + arguments);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    static bool waitForLine(QProcess* process, const QByteArray& line, QByteArray& seen)
    {
        return QTest::qWaitFor(
            [&] {
                seen += process->readAllStandardOutput();
                return seen.contains(line);
            },
            10000);
    }

    QProcess* startFirst(const QString& folder)
    {
        QProcess* first = start(folder, {});
        QByteArray seen;
        if (!waitForLine(first, "listening\n", seen))
            qWarning("first instance said: %s", seen.constData());
        return first;
    }

    /// A first instance told to quit, holding the name for `holdMs`; what it
    /// said so far in `said`.
    QProcess* startQuitting(const QString& folder, int holdMs, QByteArray& said)
    {
        QProcess* first = startFirst(folder);
        first->write(QByteArray("quit ") + QByteArray::number(holdMs) + "\n");
        if (!waitForLine(first, "quitting\n", said))
            qWarning("the first instance did not quit: %s", said.constData());
        return first;
    }

    /// True when `process` has been handed nothing, reading what it said.
    static bool handedNothing(QProcess* process, QByteArray& said)
    {
        said += process->readAllStandardOutput();
        return !said.contains("request=");
    }

    /// A second start with `arguments`; what it printed, after it ended.
    QByteArray secondStart(const QString& folder, const QStringList& arguments, int& exitCode)
    {
        QProcess* second = start(folder, arguments);
        if (!second->waitForFinished(15000))
            return "still running";
        exitCode = second->exitCode();
        return second->readAllStandardOutput();
    }

private slots:
    void init()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path() + "/runtime");
        QDir().mkpath(m_folder.path() + "/runtime");
    }

    void cleanup()
    {
        for (auto& process : m_processes)
        {
            ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished(5000);
        }
        m_processes.clear();
    }

    void handsOverAndExits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("classic");
        QTest::addColumn<QByteArray>("firstHears");
        for (const bool classic : {false, true})
        {
            const char* form = classic ? "older start: " : "";
            QTest::addRow("%skembo link", form)
                << QStringList{"kembo://abc"} << classic << QByteArray("request=2 text=kembo://abc\n");
            QTest::addRow("%sfile path", form)
                << QStringList{"/tmp/v.flv"} << classic << QByteArray("request=2 text=/tmp/v.flv\n");
            QTest::addRow("%schinese link", form)
                << QStringList{"kembo://视频"} << classic << QByteArray("request=2 text=kembo://视频\n");
            QTest::addRow("%sautostart sends nothing", form)
                << QStringList{"AUTOSTART"} << classic << QByteArray("request=0 text=\n");
            QTest::addRow("%stwo arguments send nothing", form)
                << QStringList{"a", "b"} << classic << QByteArray("request=0 text=\n");
            QTest::addRow("%sno argument shows", form) << QStringList{} << classic << QByteArray("request=1 text=\n");
        }
        // Beyond GBK: only the current form carries it.
        QTest::newRow("file name beyond the codec") << QStringList{"/tmp/Kembo Überraschung.mp4"} << false
                                                    << QByteArray("request=2 text=/tmp/Kembo Überraschung.mp4\n");
    }

    void handsOverAndExits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, classic);
        QFETCH(QByteArray, firstHears);
        if (classic)
            m_environment.insert(QStringLiteral("KEMBO_PROBE_CLASSIC"), QStringLiteral("1"));
        const QString folder = m_folder.path() + "/a/";
        QProcess* first = startFirst(folder);
        int exitCode = -1;
        QCOMPARE(secondStart(folder, arguments, exitCode), QByteArray("delivered\n"));
        QCOMPARE(exitCode, 0);
        QByteArray seen;
        QVERIFY2(waitForLine(first, firstHears, seen), seen.constData());
        // The answer came after the first had handled it: nothing more follows.
        QCOMPARE(first->state(), QProcess::Running);
    }

    void otherProgramFolderStartsItsOwn()
    {
        startFirst(m_folder.path() + "/a/");
        QProcess* other = start(m_folder.path() + "/b/", {"kembo://abc"});
        QByteArray seen;
        QVERIFY2(waitForLine(other, "listening\n", seen), seen.constData());
    }

    void socketOfAKilledInstanceIsTakenOver()
    {
        const QString folder = m_folder.path() + "/c/";
        QProcess* first = startFirst(folder);
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(5000));
        QProcess* next = start(folder, {"kembo://abc"});
        QByteArray seen;
        QVERIFY2(waitForLine(next, "listening\n", seen), seen.constData());
    }

    void socketLivesInTheUsersRuntimeFolder()
    {
        const QString folder = m_folder.path() + "/e/";
        startFirst(folder);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path() + "/runtime"));
        const QString name = kembo::client::SingleInstance::serverName(folder);
        QVERIFY2(name.startsWith(m_folder.path() + "/runtime/kembo-"), qPrintable(name));
        QVERIFY2(QFileInfo(name).exists(), qPrintable(name));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/" + QFileInfo(name).fileName()));
    }

    void withoutRuntimeFolderAPrivateOneIsMade()
    {
        m_environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder.path() + "/cache");
        startFirst(m_folder.path() + "/f/");
        const QString own = m_folder.path() + "/cache/kembo-run";
        struct stat status{};
        QCOMPARE(::lstat(QFile::encodeName(own).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_mode & 0777, 0700u);
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(QDir(own).entryList({"kembo-*"}, QDir::System).size(), 1);
    }

    void aStartDuringQuitWaitsThenRunsItself()
    {
        const QString folder = m_folder.path() + "/g/";
        QByteArray firstSaid;
        QProcess* first = startQuitting(folder, 1500, firstSaid);
        QProcess* next = start(folder, {"kembo://abc"});
        QByteArray nextSaid;
        QVERIFY2(waitForLine(next, "listening\n", nextSaid), nextSaid.constData());
        // Nothing was handed to the quitting one, and it had gone first.
        QVERIFY2(waitForLine(first, "gone\n", firstSaid), firstSaid.constData());
        QVERIFY2(handedNothing(first, firstSaid), firstSaid.constData());
        QVERIFY2(!nextSaid.contains("delivered"), nextSaid.constData());
    }

    void aQuitThatHangsIsWaitedForOnlySoLong()
    {
        const QString folder = m_folder.path() + "/h/";
        QByteArray firstSaid;
        QProcess* first = startQuitting(folder, 600000, firstSaid);
        // The start gives up waiting and runs itself; the name is still held.
        int exitCode = -1;
        QCOMPARE(secondStart(folder, {"kembo://abc"}, exitCode), QByteArray("cannot listen\n"));
        QCOMPARE(exitCode, 3);
        QVERIFY2(handedNothing(first, firstSaid), firstSaid.constData());
    }

    void olderStartIsNotAnsweredByAQuittingInstance()
    {
        const QString folder = m_folder.path() + "/i/";
        QByteArray firstSaid;
        QProcess* first = startQuitting(folder, 600000, firstSaid);
        // An older start reads any byte as "handled"; it is told nothing.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path() + "/runtime"));
        QLocalSocket older;
        older.connectToServer(kembo::client::SingleInstance::serverName(folder));
        QVERIFY(older.waitForConnected(5000));
        const std::string wire = kembo::client::HandOver::serialise(
            kembo::client::HandOver::classicForArguments({"kembo://abc"}, kembo::platform::Codec{"GBK"}));
        older.write(wire.data(), static_cast<qint64>(wire.size()));
        QTRY_VERIFY_WITH_TIMEOUT(older.state() == QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(older.readAll(), QByteArray());
        QVERIFY2(handedNothing(first, firstSaid), firstSaid.constData());
    }

    void silentFirstInstanceIsGivenUpOn()
    {
        const QString folder = m_folder.path() + "/d/";
        QProcess* first = startFirst(folder);
        ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);
        int exitCode = -1;
        QCOMPARE(secondStart(folder, {"kembo://abc"}, exitCode), QByteArray("no answer\n"));
        QCOMPARE(exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
