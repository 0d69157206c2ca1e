#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>

/// Real processes of the start's first step against each other.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::vector<std::unique_ptr<QProcess>> m_processes;

    QProcess* start(const QString& folder, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
        QTest::addColumn<QByteArray>("firstHears");
        QTest::newRow("kembo link") << QStringList{"kembo://abc"} << QByteArray("request=2 text=kembo://abc\n");
        QTest::newRow("file path") << QStringList{"/tmp/v.flv"} << QByteArray("request=2 text=/tmp/v.flv\n");
        QTest::newRow("chinese link") << QStringList{"kembo://视频"} << QByteArray("request=2 text=kembo://视频\n");
        QTest::newRow("autostart sends nothing") << QStringList{"AUTOSTART"} << QByteArray("request=0 text=\n");
        QTest::newRow("two arguments send nothing") << QStringList{"a", "b"} << QByteArray("request=0 text=\n");
        QTest::newRow("no argument shows") << QStringList{} << QByteArray("request=1 text=\n");
    }

    void handsOverAndExits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, firstHears);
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
