// A download stopped, its origin changed, resumed by a new job (as by a new
// engine run): whatever happened between, the job ends COMPLETE with exactly
// the origin's current file, or FAILED with a reason. Every case is a row:
// a few runs against the test origin, then the outcome.

#include "JobFixture.h"

#include "jobs/StateFile.h"

#include <Poco/File.h>

namespace kembo::engine::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
const std::string Path = "/file.flv";
const std::string MovedPath = "/moved.flv";

// When a run is stopped.
enum class StopWhen
{
    Never,            ///< the run ends by itself
    Stored,           ///< `stopAt` bytes are stored from offset 0
    FileFullSize,     ///< the data file has the file's length while bytes are still missing
    SingleStored,     ///< a one-connection pass has stored `stopAt` bytes
    RangeHeadsWait,   ///< two range requests wait for their answers' heads
    FirstHeadWaits    ///< the first request waits for its answer's head
};

struct EngineRun
{
    OriginResource served;    ///< what the origin serves at every path during the run (except a redirect)
    StopWhen stopWhen = StopWhen::Never;
    std::uint64_t stopAt = 0;
    std::chrono::seconds endsWithin = 60s; ///< after the stop (or the start, for Never)
    int redirect = 0;         ///< non-zero: the job's path answers with this status and Location MovedPath
};

struct ResumeCase
{
    std::string name;
    std::vector<EngineRun> runs;
    std::string failure{}; ///< empty: the last run ends COMPLETE; else a text its error contains
    int timeout = 30;
    int maxTryPerConnection = 3;
};

void PrintTo(const ResumeCase& given, std::ostream* out)
{
    *out << given.name;
}

OriginResource file(std::uint64_t size, std::uint64_t bytesPerSecond = 0)
{
    OriginResource served;
    served.size = size;
    served.bytesPerSecond = bytesPerSecond;
    return served;
}

// As most web servers answer: both validators, ranges.
OriginResource webFile(std::uint64_t size, std::uint32_t version, std::uint64_t bytesPerSecond = 0)
{
    OriginResource served = file(size, bytesPerSecond);
    served.version = version;
    served.entityTag = OriginResource::EntityTag::Strong;
    served.lastModified = true;
    return served;
}

OriginResource withoutRanges(OriginResource served)
{
    served.acceptRanges = OriginResource::AcceptRanges::None;
    return served;
}

EngineRun stoppedAt(const OriginResource& served, std::uint64_t stored)
{
    return EngineRun{.served = served, .stopWhen = StopWhen::Stored, .stopAt = stored};
}

EngineRun toTheEnd(const OriginResource& served)
{
    return EngineRun{.served = served};
}

EngineRun stoppedWhen(const OriginResource& served, StopWhen when, std::uint64_t at = 0)
{
    return EngineRun{.served = served, .stopWhen = when, .stopAt = at};
}

// A stop (or the end of the file) ends the run at once, far below "Timeout".
EngineRun endingPromptly(EngineRun run)
{
    run.endsWithin = std::chrono::seconds(3);
    return run;
}

ResumeCase completes(std::string name, std::vector<EngineRun> runs)
{
    return ResumeCase{.name = std::move(name), .runs = std::move(runs)};
}

ResumeCase fails(std::string name, std::vector<EngineRun> runs, std::string reason)
{
    return ResumeCase{.name = std::move(name), .runs = std::move(runs), .failure = std::move(reason)};
}

// 1: the file replaced by one of the same length between runs.
std::vector<ResumeCase> versionCases()
{
    OriginResource tagOnly = webFile(MiB, 0, 512 * KiB);
    tagOnly.lastModified = false;
    OriginResource dateOnly = webFile(MiB, 0, 512 * KiB);
    dateOnly.entityTag = OriginResource::EntityTag::None;
    OriginResource weakTag = webFile(MiB, 0, 512 * KiB);
    weakTag.entityTag = OriginResource::EntityTag::Weak;
    const auto replaced = [](OriginResource served) {
        served.version = 1;
        served.bytesPerSecond = 0;
        return served;
    };
    OriginResource ignoresIfRange = replaced(webFile(MiB, 0));
    ignoresIfRange.honourIfRange = false;
    return {
        completes("ReplacedSameLength", {stoppedAt(webFile(MiB, 0, 512 * KiB), 400 * KiB), toTheEnd(webFile(MiB, 1))}),
        completes("ReplacedSameLengthTagOnly", {stoppedAt(tagOnly, 400 * KiB), toTheEnd(replaced(tagOnly))}),
        completes("ReplacedSameLengthDateOnly", {stoppedAt(dateOnly, 400 * KiB), toTheEnd(replaced(dateOnly))}),
        completes("ReplacedSameLengthWeakTagAndDate", {stoppedAt(weakTag, 400 * KiB), toTheEnd(replaced(weakTag))}),
        completes("ReplacedSameLengthIfRangeIgnored",
                  {stoppedAt(webFile(MiB, 0, 512 * KiB), 400 * KiB), toTheEnd(ignoresIfRange)}),
    };
}

// 2: the file shorter (or longer) between runs.
std::vector<ResumeCase> lengthCases()
{
    return {
        completes("ShrunkSingleConnection",
                  {stoppedAt(withoutRanges(file(MiB, 512 * KiB)), 400 * KiB), toTheEnd(withoutRanges(file(100000)))}),
        completes("ShrunkMultiConnection", {stoppedAt(file(MiB, 512 * KiB), 400 * KiB), toTheEnd(file(300000))}),
        completes("GrewMultiConnection", {stoppedAt(file(MiB, 512 * KiB), 400 * KiB), toTheEnd(file(MiB + 4321))}),
    };
}

// 3: a data file of full size with a hole in the middle, then a server that
// ignores ranges (the one-connection pass), stopped again.
std::vector<ResumeCase> holeCases()
{
    OriginResource laggingMiddle = webFile(MiB, 0);
    laggingMiddle.slowFrom = 64 * KiB;
    laggingMiddle.slowTo = 128 * KiB;
    OriginResource ignoring = webFile(MiB, 0, 256 * KiB);
    ignoring.honourRanges = false;
    OriginResource ignoringFast = webFile(MiB, 0);
    ignoringFast.honourRanges = false;
    return {
        completes("HoleThenRangesIgnored",
                  {stoppedWhen(laggingMiddle, StopWhen::FileFullSize),
                   stoppedWhen(ignoring, StopWhen::SingleStored, 128 * KiB), toTheEnd(ignoringFast)}),
    };
}

// 4: stops while answers' heads are awaited, and a file completed by one
// connection while the others wait for heads.
std::vector<ResumeCase> stopCases()
{
    OriginResource rangeHeadsStall = file(MiB, 128 * KiB);
    rangeHeadsStall.stallRangeHeads = true;
    OriginResource firstHeadStalls = file(MiB);
    firstHeadStalls.stallBeforeHeaders = true;
    OriginResource rangeHeadsStallFast = file(MiB);
    rangeHeadsStallFast.stallRangeHeads = true;
    return {
        completes("StopWhileRangeHeadsWait",
                  {endingPromptly(stoppedWhen(rangeHeadsStall, StopWhen::RangeHeadsWait)), toTheEnd(file(MiB))}),
        completes("StopWhileFirstHeadWaits",
                  {endingPromptly(stoppedWhen(firstHeadStalls, StopWhen::FirstHeadWaits)), toTheEnd(file(MiB))}),
        completes("CompleteWhileRangeHeadsWait", {endingPromptly(toTheEnd(rangeHeadsStallFast))}),
    };
}

// 5 to 8: answers of real servers.
std::vector<ResumeCase> answerCases()
{
    OriginResource chunked = file(300000, 256 * KiB);
    chunked.chunked = true;
    OriginResource chunkedFast = chunked;
    chunkedFast.bytesPerSecond = 0;
    OriginResource chunkedCut = chunkedFast;
    chunkedCut.dropAfter = 100000;
    OriginResource untilClose = file(300000);
    untilClose.sendLength = false;
    OriginResource gzip = file(300000);
    gzip.contentEncoding = "gzip";
    OriginResource markerLength = file(4294967295ULL);
    markerLength.stallAfter = 64 * KiB;
    OriginResource markerLengthStalled = markerLength;
    markerLengthStalled.stallAfter = 0;
    EngineRun redirect307 = toTheEnd(file(300000));
    redirect307.redirect = 307;
    EngineRun redirect308 = toTheEnd(file(300000));
    redirect308.redirect = 308;
    // Every answer stalls; with a short timeout the sources give up, and the
    // reason names the length, which is a length and not the unknown mark.
    ResumeCase markerLengthCase = fails("LengthOfTheUnknownMark",
                                        {stoppedAt(markerLength, 64 * KiB), toTheEnd(markerLengthStalled)},
                                        " of 4294967295");
    markerLengthCase.timeout = 1;
    markerLengthCase.maxTryPerConnection = 1;
    return {
        completes("Redirect307", {redirect307}),
        completes("Redirect308", {redirect308}),
        completes("EmptyFile", {toTheEnd(file(0))}),
        completes("EmptyFileWithoutRanges", {toTheEnd(withoutRanges(file(0)))}),
        completes("ChunkedResumed", {stoppedAt(chunked, 100000), toTheEnd(chunkedFast)}),
        fails("ChunkedCutShort", {toTheEnd(chunkedCut)}, "ended before its last chunk"),
        fails("NoLengthEndedByClose", {toTheEnd(untilClose)}, "whether that is the whole file cannot be told"),
        fails("Gzip", {toTheEnd(gzip)}, "Header: OK (Content-Encoding gzip)"),
        markerLengthCase,
    };
}

std::vector<ResumeCase> allCases()
{
    std::vector<ResumeCase> cases;
    for (auto group : {versionCases(), lengthCases(), holeCases(), stopCases(), answerCases()})
        cases.insert(cases.end(), group.begin(), group.end());
    return cases;
}

class JobResumeTest : public JobFixture, public ::testing::WithParamInterface<ResumeCase>
{
protected:
    bool reached(const EngineRun& run, Job& job, std::size_t requestsBefore)
    {
        switch (run.stopWhen)
        {
        case StopWhen::Never:
            return true;
        case StopWhen::Stored:
            return job.availableLength() >= run.stopAt;
        case StopWhen::FileFullSize:
        {
            const Poco::File data(job.dataPath());
            return data.exists() && data.getSize() == run.served.size && !job.isComplete();
        }
        case StopWhen::SingleStored:
            return !job.isMultiple() && job.availableLength() >= run.stopAt;
        case StopWhen::RangeHeadsWait:
            return origin.rangesSeen().size() >= 2;
        case StopWhen::FirstHeadWaits:
            return origin.requestCount() > requestsBefore;
        }
        return false;
    }

    /// One run by a new job, which loads what the runs before it stored.
    std::unique_ptr<Job> runOnce(const EngineRun& run, std::size_t index)
    {
        SCOPED_TRACE("run " + std::to_string(index + 1));
        origin.setDefault(run.served);
        if (run.redirect != 0)
        {
            OriginResource redirect;
            redirect.redirectStatus = run.redirect;
            redirect.redirectTo = MovedPath;
            origin.setResource(Path, redirect);
        }
        const std::size_t requestsBefore = origin.requestCount();
        auto job = makeJob(Path);
        EXPECT_TRUE(job->startJob()) << job->errorText();
        if (run.stopWhen != StopWhen::Never)
        {
            EXPECT_TRUE(waitFor([&] { return reached(run, *job, requestsBefore); }, 30s))
                << "never reached the moment to stop; " << job->errorText();
            job->stopJob();
        }
        EXPECT_TRUE(waitFor([&] { return !job->isRunning(); }, run.endsWithin))
            << "the run did not end within " << run.endsWithin.count() << " s";
        job->waitForRun();
        return job;
    }
};

TEST_P(JobResumeTest, EndsWithTheOriginsCurrentFileOrAReason)
{
    const ResumeCase& given = GetParam();
    settings().timeout = given.timeout;
    settings().maxTryPerConnection = given.maxTryPerConnection;
    std::unique_ptr<Job> job;
    for (std::size_t index = 0; index < given.runs.size(); ++index)
    {
        job = runOnce(given.runs[index], index);
        if (HasFailure())
            return;
    }

    if (!given.failure.empty())
    {
        EXPECT_EQ(job->status(), JobStatus::FAILED);
        EXPECT_NE(job->errorText().find(given.failure), std::string::npos) << job->errorText();
        return;
    }
    const OriginResource& current = given.runs.back().served;
    ASSERT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
    EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), current.size, current.version));
    EXPECT_TRUE(job->lengthKnown());
    EXPECT_EQ(job->totalLength(), current.size);

    // A later run finds the file complete and asks the origin nothing.
    const std::size_t requests = origin.requestCount();
    auto later = makeJob(Path);
    EXPECT_EQ(later->status(), JobStatus::COMPLETE) << StateFile::readFirstLine(later->statePath());
    EXPECT_TRUE(later->startJob());
    EXPECT_FALSE(later->isRunning());
    EXPECT_EQ(origin.requestCount(), requests);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobResumeTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kembo::engine::test
