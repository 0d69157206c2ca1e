#include "JourneyStage.h"
#include "ScriptedPortal.h"

#include <QTest>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using namespace kembo;
using namespace kembo::client;
using namespace kembo::client::test;

namespace {

constexpr std::chrono::seconds WaitLimit(90);
constexpr const char* ListPageStarted = "page started videolist.htm";
constexpr const char* GateOpens = "page gate opens";
/// The pages outside the list area that a start loads.
const char* const SidePages[] = {"VideoSubject_1.htm", "CommentList.htm", "Jd_List.html", "banner.asp", "word.asp"};

/// The marks of a start timeline, in the order they were written.
std::vector<std::string> timelineMarks(const std::string& log)
{
    std::vector<std::string> marks;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string prefix = "start timeline: ";
        if (line.rfind(prefix, 0) != 0)
            continue;
        const std::size_t space = line.find(' ', prefix.size());
        if (space != std::string::npos)
            marks.push_back(line.substr(space + 1));
    }
    return marks;
}

/// Where `mark` first is in `marks`; marks.size() when it is not there.
std::size_t placeOf(const std::vector<std::string>& marks, const std::string& mark)
{
    return std::find(marks.begin(), marks.end(), mark) - marks.begin();
}

std::string readText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string executableOf(const std::string& pid)
{
    std::error_code error;
    const fs::path target = fs::read_symlink("/proc/" + pid + "/exe", error);
    return error ? std::string() : target.string();
}

std::string parentOf(const std::string& pid)
{
    const std::string stat = readText("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    std::istringstream fields(close == std::string::npos ? std::string() : stat.substr(close + 1));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    return parent;
}

/// The web engine's renderer processes: its helper processes whose parent
/// is a helper too (the zygote forks them), counted in the tree under the
/// process running `program`.
int rendererProcesses(const std::string& program)
{
    std::map<std::string, std::string> parents;
    std::map<std::string, std::string> executables;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        parents[pid] = parentOf(pid);
        executables[pid] = executableOf(pid);
    }
    const auto isHelper = [&](const std::string& pid) {
        return fs::path(executables[pid]).filename() == "QtWebEngineProcess";
    };
    const auto underProgram = [&](std::string pid) {
        for (int depth = 0; depth < 16 && !pid.empty() && pid != "0"; ++depth, pid = parents[pid])
            if (executables[pid] == program)
                return true;
        return false;
    };
    int count = 0;
    for (const auto& [pid, parent] : parents)
        if (isHelper(pid) && isHelper(parent) && underProgram(pid))
            ++count;
    return count;
}

} // namespace

/// The staged Kembo started as a person starts it, as a process of its own
/// with its start timeline on: what it does first, read from that timeline.
class StartOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void theListAreaComesFirst_data()
    {
        QTest::addColumn<bool>("portalAnswers");
        QTest::newRow("portal answers") << true;
        QTest::newRow("portal fails the list") << false;
    }

    /// The first list's fetch runs while the main window is built; the
    /// pages outside the list area wait until the list page has begun (for
    /// its end, or a head start), or until the list's load has given up
    /// (they never stay blank); all pages share one renderer process.
    void theListAreaComesFirst()
    {
        QFETCH(bool, portalAnswers);
        ScriptedPortal portal;
        if (portalAnswers)
            portal.answerLists(ScriptedPortal::xml(videoListDocument(
                {{"第一个", "1", portal.root() + "media/1.flv"}, {"第二个", "2", portal.root() + "media/2.flv"}})));
        else
        {
            ScriptedPortal::Reply busy;
            busy.status = 500;
            busy.body = "busy";
            portal.answerLists(busy);
        }
        InstalledProgram program(portal.root(), {});
        QVERIFY(program.registered());
        kembo::test::ChildProcess::Output output;
        output.stdoutPath = output.stderrPath = program.file("kembo.log");
        ::setenv("KEMBO_START_TIMELINE", "1", 1);
        kembo::test::ChildProcess kembo({program.program()}, output);
        ::unsetenv("KEMBO_START_TIMELINE");

        const auto allSidePagesStarted = [](const std::string& log) {
            const std::vector<std::string> marks = timelineMarks(log);
            return std::all_of(std::begin(SidePages), std::end(SidePages), [&](const char* page) {
                return placeOf(marks, std::string("page started ") + page) < marks.size();
            });
        };
        QVERIFY2(kembo.waitForOutput(allSidePagesStarted, WaitLimit), kembo.output().c_str());
        const std::vector<std::string> marks = timelineMarks(kembo.output());
        QVERIFY(placeOf(marks, "list fetch starts") < placeOf(marks, "main window built"));
        // The side pages begin once the gate opens: after the list page has
        // begun, or after the failed load came back (nothing to show).
        const std::size_t gateOpens = placeOf(marks, GateOpens);
        QVERIFY2(gateOpens < marks.size(), kembo.output().c_str());
        QCOMPARE(placeOf(marks, ListPageStarted) < gateOpens, portalAnswers);
        QVERIFY(placeOf(marks, "list fetched") < gateOpens);
        for (const char* page : SidePages)
            QVERIFY2(placeOf(marks, std::string("page started ") + page) > gateOpens, page);
        QCOMPARE(rendererProcesses(program.program()), 1);
        kembo.terminate(std::chrono::seconds(20));
    }
};

QTEST_GUILESS_MAIN(StartOrderTest)

#include "StartOrderTest.moc"
