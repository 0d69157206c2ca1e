#include "JobFixture.h"

#include "jobs/DataName.h"
#include "jobs/StateFile.h"

#include <algorithm>

namespace kembo::engine::test {
namespace {

using JobRecoveryTest = JobFixture;

TEST_F(JobRecoveryTest, StoppedMultiConnectionDownloadResumesInANewJob)
{
    OriginResource slow = resource(300000);
    slow.bytesPerSecond = 100000;
    origin.setResource("/resume.flv", slow);
    auto job = makeJob("/resume.flv");
    ASSERT_TRUE(job->startJob());
    ASSERT_TRUE(waitFor([&job] { return job->availableLength() >= 16384 && job->isMultiple(); }));

    job->stopJob();
    job->waitForRun();
    EXPECT_EQ(job->status(), JobStatus::WAIT);
    const std::string line = StateFile::readFirstLine(job->statePath());
    EXPECT_NE(line.find(" 300000 1 0:COMPLETE.."), std::string::npos) << line;
    EXPECT_NE(line.find(":START.."), std::string::npos) << line;
    const std::uint64_t present = job->availableLength();
    job.reset();

    origin.setResource("/resume.flv", resource(300000));
    const std::size_t requestsBefore = origin.requestCount();
    auto resumed = makeJob("/resume.flv");
    EXPECT_EQ(resumed->status(), JobStatus::WAIT);
    EXPECT_TRUE(resumed->isMultiple());
    EXPECT_GE(resumed->availableLength(), present);

    runToEnd(*resumed);

    EXPECT_EQ(resumed->status(), JobStatus::COMPLETE) << resumed->errorText();
    EXPECT_TRUE(TestOrigin::fileMatches(resumed->dataPath(), 300000));
    // A restored multi-connection run asks only for ranges, never the whole file again.
    EXPECT_EQ(origin.requestCount() - requestsBefore, origin.rangesSeen().size() - (requestsBefore - 1));
}

TEST_F(JobRecoveryTest, FinishedSingleConnectionDownloadIsCompleteAfterARestart)
{
    OriginResource single = resource(40000);
    single.acceptRanges = OriginResource::AcceptRanges::None;
    download("/single.flv", single);

    auto restored = makeJob("/single.flv");

    EXPECT_EQ(restored->status(), JobStatus::COMPLETE);
    EXPECT_EQ(restored->availableLength(), 40000u);
}

TEST_F(JobRecoveryTest, StartingACompleteJobEndsAtOnce)
{
    auto job = download("/done.flv", resource(30000));
    drainRunEnded();
    const std::size_t requests = origin.requestCount();

    EXPECT_TRUE(job->startJob());

    EXPECT_FALSE(job->isRunning());
    EXPECT_EQ(drainRunEnded(), std::vector<std::string>{origin.url("/done.flv")});
    EXPECT_EQ(origin.requestCount(), requests);
}

TEST_F(JobRecoveryTest, DeletedDataFileStartsFromNothing)
{
    const std::string dataPath = download("/deleted.flv", resource(50000))->dataPath();
    Poco::File(dataPath).remove();

    auto fresh = makeJob("/deleted.flv");
    EXPECT_EQ(fresh->status(), JobStatus::WAIT);
    EXPECT_EQ(fresh->availableLength(), 0u);
    EXPECT_EQ(fresh->totalLength(), 0u);

    runToEnd(*fresh);
    EXPECT_EQ(fresh->status(), JobStatus::COMPLETE);
    EXPECT_TRUE(TestOrigin::fileMatches(dataPath, 50000));
}

TEST_F(JobRecoveryTest, UrlWithoutDotCannotBeStarted)
{
    Job job("http://localhost/nodot", settings());

    EXPECT_EQ(job.status(), JobStatus::FAILED);
    EXPECT_EQ(job.errorText(), "Invalid argument: Not a valid stream URI: http://localhost/nodot");
    EXPECT_FALSE(job.startJob());
    EXPECT_FALSE(job.isRunning());
    EXPECT_EQ(drainRunEnded(), std::vector<std::string>{"http://localhost/nodot"});
}

TEST_F(JobRecoveryTest, DataNameThatIsNoFileNameIsAPathError)
{
    Job job("http://localhost/a.b/c", settings());

    EXPECT_EQ(job.status(), JobStatus::FAILED);
    EXPECT_EQ(job.errorText().rfind("Bad path syntax", 0), 0u) << job.errorText();
    EXPECT_FALSE(job.startJob());
}

struct DamagedCase
{
    std::string name;
    std::string line;
};

void PrintTo(const DamagedCase& given, std::ostream* out)
{
    *out << given.name;
}

class DamagedStateTest : public JobFixture, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(DamagedStateTest, DamagedLineFailsWithJobDecode)
{
    const std::string url = "http://127.0.0.1:1/damaged.flv";
    const std::string dataPath = _folder + DataName::of(url);
    writeFile(dataPath, "some bytes");
    writeFile(dataPath + ".log", GetParam().line + "\n");
    Job job(url, settings());

    EXPECT_EQ(job.status(), JobStatus::FAILED);
    EXPECT_EQ(job.errorText().rfind("Syntax error: Job decode", 0), 0u) << job.errorText();
    EXPECT_FALSE(job.startJob());
    EXPECT_FALSE(job.isRunning());
    EXPECT_EQ(job.availableLength(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedStateTest,
    ::testing::Values(DamagedCase{"FieldsMissing", "http://127.0.0.1:1/damaged.flv"},
                      DamagedCase{"BadNumber", "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 12x 0"},
                      DamagedCase{"BadFlag", "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 100 2"},
                      DamagedCase{"MapMissing", "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 100 1"},
                      DamagedCase{"BadMapWord",
                                  "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 100 1 0:DONE.."},
                      DamagedCase{"FailedInMap",
                                  "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 100 1 0:FAILED.."},
                      DamagedCase{"SeveralConnectionsWithoutLength",
                                  "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 4294967295 1 "
                                  "0:COMPLETE.."},
                      DamagedCase{"WrittenBeyondTheLength",
                                  "http://127.0.0.1:1/damaged.flv http://127.0.0.1:1/damaged.flv 100 0  written=101"}),
    [](const auto& info) { return info.param.name; });

// The state says 300000 bytes, the origin now serves 200000: its range
// answers are of another file, nothing of them is stored, and the job starts
// again from zero with the file as it is now.
TEST_F(JobRecoveryTest, RangeAnswersOfAnotherLengthStartTheJobAgain)
{
    origin.setResource("/changed.flv", resource(200000));
    const std::string url = origin.url("/changed.flv");
    const std::string dataPath = _folder + DataName::of(url);
    writeFile(dataPath, std::string(300000, 'x'));
    writeFile(dataPath + ".log", url + " " + url + " 300000 1 0:COMPLETE..100000:WAIT..300000:COMPLETE..\n");
    auto job = makeJob("/changed.flv");
    ASSERT_EQ(job->status(), JobStatus::WAIT) << job->errorText();

    runToEnd(*job);

    EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
    EXPECT_EQ(job->totalLength(), 200000u);
    EXPECT_TRUE(TestOrigin::fileMatches(dataPath, 200000));
    EXPECT_EQ(origin.requestCount() - origin.rangesSeen().size(), 1u) << "one whole-file request after the change";
}

// A copy whose line names a range from other engines not checked yet: with
// the origin's piece list it is checked once, and fetched again only when it
// fails; without one it is fetched again from the origin. Until then the copy
// is not complete and a reader stops before that range. A line without the
// attribute, as older versions wrote, is the origin's own complete copy.
TEST_F(JobRecoveryTest, UncheckedRangesOfARestoredCopyAreCheckedOnceOrFetchedAgain)
{
    constexpr std::uint64_t Size = 256 * 1024;
    constexpr std::uint64_t Piece = 64 * 1024;
    const std::string map = " 262144 1 0:COMPLETE..262144:COMPLETE..";
    struct Case
    {
        const char* what;
        std::string attribute;
        bool list;
        bool honest;
        bool fetchedAgain;
    } cases[] = {
        {"listed, honest", " unchecked=65536-131072", true, true, false},
        {"listed, one byte wrong", " unchecked=65536-131072", true, false, true},
        {"no list", " unchecked=65536-131072", false, true, true},
        {"a line of an older version", "", false, true, false},
    };
    settings().p2p = true;
    settings().tracker = "127.0.0.1:9";
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = "/restored-" + std::to_string(++index) + ".flv";
        OriginResource served = resource(Size);
        served.pieceListSize = c.list ? Piece : 0;
        origin.setResource(path, served);
        const std::string url = origin.url(path);
        const std::string dataPath = _folder + DataName::of(url);
        std::string bytes = TestOrigin::content(0, Size);
        if (!c.honest)
            bytes[Piece + 10] = static_cast<char>(~bytes[Piece + 10]);
        writeFile(dataPath, bytes);
        writeFile(dataPath + ".log", url + " " + url + map + c.attribute + "\n");
        auto job = makeJob(path);
        const bool restoredUnchecked = !c.attribute.empty();
        EXPECT_EQ(job->isComplete(), !restoredUnchecked);
        EXPECT_EQ(job->presentEnd(0), restoredUnchecked ? Piece : Size);
        const std::size_t rangesBefore = origin.rangesSeen().size();

        runToEnd(*job);

        EXPECT_TRUE(job->allBytesChecked()) << job->errorText();
        EXPECT_TRUE(TestOrigin::fileMatches(dataPath, Size));
        EXPECT_EQ(origin.rangesSeen().size() > rangesBefore, c.fetchedAgain);
        const std::string line = StateFile::readFirstLine(dataPath + ".log");
        EXPECT_EQ(line.find("unchecked="), std::string::npos) << line;
    }
}

// A line as the engine wrote it before lines carried attributes: no written
// count, no validator. It resumes by ranges, and from then on the line
// carries the validator the origin gives.
TEST_F(JobRecoveryTest, StateLineOfTheEarlierFormResumes)
{
    OriginResource served = resource(300000);
    served.entityTag = OriginResource::EntityTag::Strong;
    origin.setResource("/earlier.flv", served);
    const std::string url = origin.url("/earlier.flv");
    const std::string dataPath = _folder + DataName::of(url);
    writeFile(dataPath, TestOrigin::content(0, 120000));
    writeFile(dataPath + ".log", url + " " + url + " 300000 1 0:COMPLETE..120000:START..300000:COMPLETE..\n");
    auto job = makeJob("/earlier.flv");
    ASSERT_EQ(job->status(), JobStatus::WAIT) << job->errorText();
    EXPECT_EQ(job->availableLength(), 120000u);

    runToEnd(*job);

    EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
    EXPECT_TRUE(TestOrigin::fileMatches(dataPath, 300000));
    EXPECT_EQ(origin.requestCount(), origin.rangesSeen().size()) << "only ranges are asked for";
    const auto ranges = origin.rangesSeen();
    EXPECT_NE(std::find(ranges.begin(), ranges.end(), "bytes=120000-"), ranges.end());
    for (const std::string& range : ranges)
        EXPECT_GE(std::stoull(range.substr(6)), 120000u) << range << ": stored bytes are asked for again";
    EXPECT_EQ(StateFile::readFirstLine(dataPath + ".log"),
              url + " " + url + " 300000 1 0:COMPLETE.. etag=%22v0-300000%22");
}

// Earlier single-connection lines: the data file's size is the progress,
// unless a map of an earlier multi-connection pass says holes may be in it,
// or the file is longer than the file it holds.
TEST_F(JobRecoveryTest, EarlierSingleConnectionLinesTrustTheFileOnlyWhenItCanBeRight)
{
    struct Case
    {
        const char* tail;
        std::size_t fileSize;
        std::uint64_t available;
        JobStatus status;
    };
    const Case cases[] = {
        {"1000 0 ", 1000, 1000, JobStatus::COMPLETE},
        {"1000 0 ", 400, 400, JobStatus::WAIT},
        {"1000 0 ", 3000, 0, JobStatus::WAIT},
        {"1000 0 0:START..1000:COMPLETE..", 1000, 0, JobStatus::WAIT},
        {"1000 0  written=400", 1000, 400, JobStatus::WAIT},
        {"1000 0  written=1000", 700, 700, JobStatus::WAIT},
    };
    const std::string url = "http://127.0.0.1:1/single.flv";
    const std::string dataPath = _folder + DataName::of(url);
    for (const Case& given : cases)
    {
        writeFile(dataPath, std::string(given.fileSize, 'x'));
        writeFile(dataPath + ".log", url + " " + url + " " + given.tail + "\n");
        Job job(url, settings());
        EXPECT_EQ(job.availableLength(), given.available) << given.tail << " with " << given.fileSize;
        EXPECT_EQ(job.status(), given.status) << given.tail << " with " << given.fileSize;
    }
}

TEST_F(JobRecoveryTest, LengthsBeyondFourGibibytesSurviveTheStateLine)
{
    const std::string url = "http://127.0.0.1:1/large.flv";
    const std::string dataPath = _folder + DataName::of(url);
    const std::string line = url + " " + url + " 5000000000 1 0:COMPLETE..4294967296:START..5000000000:COMPLETE..";
    writeFile(dataPath, "x");
    writeFile(dataPath + ".log", line + "\n");

    Job job(url, settings());

    EXPECT_EQ(job.status(), JobStatus::WAIT) << job.errorText();
    EXPECT_EQ(job.totalLength(), 5000000000u);
    EXPECT_EQ(job.availableLength(), 4294967296u);
    EXPECT_FALSE(job.isComplete());
    EXPECT_EQ(job.encode(), url + " " + url + " 5000000000 1 0:COMPLETE..4294967296:WAIT..5000000000:COMPLETE..");
}

} // namespace
} // namespace kembo::engine::test
