#include "JobFixture.h"

#include "jobs/StateFile.h"

#include <algorithm>

namespace kembo::engine::test {
namespace {

const char* const FirstAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
const char* const RangeAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727";

using JobTest = JobFixture;

TEST_F(JobTest, SingleConnectionDownloadStoresEveryByte)
{
    EXPECT_EQ(makeJob("/video.flv")->status(), JobStatus::WAIT);
    OriginResource single = resource(100000);
    single.acceptRanges = OriginResource::AcceptRanges::None;

    auto job = download("/video.flv", single);

    EXPECT_FALSE(job->isMultiple());
    EXPECT_EQ(job->totalLength(), 100000u);
    EXPECT_EQ(job->availableLength(), 100000u);
    EXPECT_EQ(origin.requestCount(), 1u);
    EXPECT_TRUE(origin.rangesSeen().empty());
    const auto headers = origin.lastHeaders();
    EXPECT_EQ(headers.get("Accept", ""), "*/*");
    EXPECT_EQ(headers.get("Accept-Encoding", ""), "identity");
    EXPECT_EQ(headers.get("Referer", ""), origin.url("/video.flv"));
    EXPECT_EQ(headers.get("User-Agent", ""), FirstAgent);
    EXPECT_EQ(headers.get("Host", ""), "127.0.0.1:" + std::to_string(origin.port()));
    EXPECT_EQ(StateFile::readFirstLine(job->statePath()).rfind(job->encode(), 0), 0u);
    EXPECT_EQ(job->encode().rfind(origin.url("/video.flv") + " " + origin.url("/video.flv") + " 100000 0", 0), 0u);
    EXPECT_GT(job->speed(), 0);
    EXPECT_EQ(drainRunEnded(), std::vector<std::string>{origin.url("/video.flv")});
}

TEST_F(JobTest, MultiConnectionDownloadStoresEveryByte)
{
    OriginResource multi = resource(300000);
    multi.bytesPerSecond = 1000000;

    auto job = download("/multi.flv", multi);

    EXPECT_TRUE(job->isMultiple());
    const auto ranges = origin.rangesSeen();
    ASSERT_FALSE(ranges.empty());
    for (const std::string& range : ranges)
    {
        ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
        EXPECT_EQ(range.back(), '-') << range;
    }
    EXPECT_EQ(StateFile::readFirstLine(job->statePath()), job->encode());
    EXPECT_NE(job->encode().find(" 300000 1 0:COMPLETE.."), std::string::npos) << job->encode();
}

TEST_F(JobTest, RangeRequestsCarryTheirOwnHeaders)
{
    // No body byte arrives, so the range is the split of the untouched run.
    OriginResource stalled = resource(400000);
    stalled.stallAfter = 0;
    auto job = startStalled("/headers.flv", stalled, 2);

    const auto headers = origin.lastHeaders();
    EXPECT_FALSE(headers.has("Accept"));
    EXPECT_EQ(headers.get("Accept-Encoding", ""), "identity");
    EXPECT_FALSE(headers.has("If-Range")) << "the origin gives no validator";
    EXPECT_EQ(headers.get("Referer", ""), origin.url("/headers.flv"));
    EXPECT_EQ(headers.get("User-Agent", ""), RangeAgent);
    EXPECT_EQ(headers.get("Range", ""), "bytes=65536-");
    job->stopJob();
    job->waitForRun();
    EXPECT_EQ(job->status(), JobStatus::WAIT);
}

TEST_F(JobTest, ListedSitesGetNoReferer)
{
    settings().siteList = {"127.0.0."};
    OriginResource stalled = resource(400000);
    stalled.stallAfter = 0;
    auto job = startStalled("/listed.flv", stalled, 2);

    const auto headers = origin.lastHeaders();
    EXPECT_FALSE(headers.has("Referer"));
    EXPECT_EQ(headers.get("Range", ""), "bytes=65536-");
    job->stopJob();
    job->waitForRun();
}

struct ConnectionCase
{
    std::uint64_t size;
    std::uint32_t bufferSize;
    std::uint32_t maxThreadPerJob;
    std::size_t connections;
};

void PrintTo(const ConnectionCase& given, std::ostream* out)
{
    *out << given.size << " bytes, buffer " << given.bufferSize << ", at most " << given.maxThreadPerJob;
}

class ConnectionCountTest : public JobFixture, public ::testing::WithParamInterface<ConnectionCase>
{
};

// Every connection stalls after its head: nothing is stored (bytes would be,
// as they arrive, and move the ranges), so each range thread asks exactly
// once before the job is stopped.
TEST_P(ConnectionCountTest, FollowsBufferSizeAndMaxThreadPerJob)
{
    const ConnectionCase& given = GetParam();
    settings().bufferSize = given.bufferSize;
    settings().maxThreadPerJob = given.maxThreadPerJob;
    OriginResource stalled = resource(given.size);
    stalled.stallAfter = 0;
    auto job = startStalled("/count.flv", stalled, given.connections - 1);

    job->stopJob();
    job->waitForRun();
    EXPECT_EQ(origin.rangesSeen().size(), given.connections - 1);
    EXPECT_EQ(origin.requestCount(), given.connections);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionCountTest,
                         ::testing::Values(ConnectionCase{1048576, 8192, 3, 3}, // 128 capped at 3
                                           ConnectionCase{20000, 8192, 3, 2},   // 20000 / 8192
                                           ConnectionCase{4000, 8192, 3, 1},    // shorter than a buffer
                                           ConnectionCase{5 * 4096 + 1, 4096, 8, 5},
                                           ConnectionCase{1048576, 8192, 1, 1}),
                         [](const auto& info) {
                             return "Size" + std::to_string(info.param.size) + "Buffer" +
                                    std::to_string(info.param.bufferSize) + "Max" +
                                    std::to_string(info.param.maxThreadPerJob);
                         });

TEST_F(JobTest, CapitalisedAcceptRangesMeansOneConnection)
{
    OriginResource capitalised = resource(100000);
    capitalised.acceptRanges = OriginResource::AcceptRanges::Capitalised;

    auto job = download("/caps.flv", capitalised);

    EXPECT_FALSE(job->isMultiple());
    EXPECT_TRUE(origin.rangesSeen().empty());
}

struct RedirectCase
{
    int status;
    int hops;
    bool completes;
    std::string error;
};

void PrintTo(const RedirectCase& given, std::ostream* out)
{
    *out << given.hops << " x " << given.status;
}

class RedirectTest : public JobFixture, public ::testing::WithParamInterface<RedirectCase>
{
};

TEST_P(RedirectTest, FollowsTwoRedirectsOfEveryKind)
{
    const RedirectCase& given = GetParam();
    origin.setResource("/target.flv", resource(50000));
    for (int hop = 0; hop < given.hops; ++hop)
    {
        OriginResource redirect;
        redirect.redirectStatus = given.status;
        redirect.redirectTo = hop + 1 == given.hops ? "/target.flv" : "/hop" + std::to_string(hop + 1) + ".flv";
        origin.setResource("/hop" + std::to_string(hop) + ".flv", redirect);
    }
    auto job = makeJob("/hop0.flv");

    runToEnd(*job);

    if (given.completes)
    {
        EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
        EXPECT_EQ(job->effectiveUrl(), origin.url("/target.flv"));
        EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), 50000));
        return;
    }
    EXPECT_EQ(job->status(), JobStatus::FAILED);
    EXPECT_EQ(job->errorText().rfind(given.error, 0), 0u) << job->errorText();
    EXPECT_EQ(origin.requestCount("/target.flv"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectTest,
    ::testing::Values(RedirectCase{302, 2, true, ""}, RedirectCase{301, 2, true, ""}, RedirectCase{303, 1, true, ""},
                      RedirectCase{307, 2, true, ""}, RedirectCase{308, 1, true, ""},
                      RedirectCase{302, 3, false, "Circular reference: Redirect too many times"},
                      RedirectCase{307, 3, false, "Circular reference: Redirect too many times"}),
    [](const auto& info) {
        return "Status" + std::to_string(info.param.status) + "Hops" + std::to_string(info.param.hops);
    });

struct FirstAnswerCase
{
    std::string name;
    int status;
    std::string contentType;
    bool usable;
    std::string error;
};

void PrintTo(const FirstAnswerCase& given, std::ostream* out)
{
    *out << given.status << " " << given.contentType;
}

class FirstAnswerTest : public JobFixture, public ::testing::WithParamInterface<FirstAnswerCase>
{
};

TEST_P(FirstAnswerTest, OnlyUsableAnswersAreStored)
{
    const FirstAnswerCase& given = GetParam();
    OriginResource answer = resource(30000);
    answer.status = given.status;
    answer.contentType = given.contentType;
    origin.setResource("/answer.flv", answer);
    auto job = makeJob("/answer.flv");

    runToEnd(*job);

    if (given.usable)
    {
        EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
        EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), 30000));
        return;
    }
    EXPECT_EQ(job->status(), JobStatus::FAILED);
    EXPECT_EQ(job->errorText().rfind(given.error, 0), 0u) << job->errorText();
    EXPECT_EQ(job->availableLength(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstAnswerTest,
                         ::testing::Values(FirstAnswerCase{"Html", 200, "text/html", false, "Data error: Header: OK"},
                                           FirstAnswerCase{"NoType", 200, "", false, "Data error: Header: OK"},
                                           FirstAnswerCase{"HtmlWithCharset", 200, "text/html; charset=utf-8", true, ""},
                                           FirstAnswerCase{"Video", 200, "video/mp4", true, ""},
                                           FirstAnswerCase{"NotFound", 404, "video/mp4", false, "Data error: Header: "}),
                         [](const auto& info) { return info.param.name; });

TEST_F(JobTest, UnreachableOriginFailsWithTheHeaderError)
{
    auto job = std::make_unique<Job>("http://127.0.0.1:1/gone.flv", settings());

    runToEnd(*job);

    EXPECT_EQ(job->status(), JobStatus::FAILED);
    EXPECT_EQ(job->errorText(), "Data error: Header: Connection refused: 127.0.0.1:1");
}

// Without a length or chunks, the close of the connection ends the body:
// that cannot be told from a break, so the job keeps the bytes and fails,
// saying why.
TEST_F(JobTest, NoContentLengthStoresTheStreamAndFails)
{
    OriginResource unsized = resource(70000);
    unsized.sendLength = false;
    origin.setResource("/unsized.flv", unsized);
    auto job = makeJob("/unsized.flv");

    runToEnd(*job);

    EXPECT_EQ(job->status(), JobStatus::FAILED);
    EXPECT_EQ(job->errorText(), "Data error: The answer had no length and ended with its connection after 70000 "
                                "bytes; whether that is the whole file cannot be told");
    EXPECT_FALSE(job->isMultiple());
    EXPECT_FALSE(job->lengthKnown());
    EXPECT_EQ(job->totalLength(), Job::NoLength);
    EXPECT_EQ(job->availableLength(), 70000u);
    EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), 70000));
    EXPECT_NE(job->encode().find(" 4294967295 0"), std::string::npos) << job->encode();
}

TEST_F(JobTest, WrongContentRangeIsRejectedAndTheFileStaysRight)
{
    OriginResource shifted = resource(200000);
    shifted.contentRangeShift = 1;
    shifted.bytesPerSecond = 400000;

    download("/shifted.flv", shifted);

    EXPECT_FALSE(origin.rangesSeen().empty());
}

// The first connection stalls and times out, every range answer is a 200:
// after the pass a second one fetches the whole file on one connection.
TEST_F(JobTest, ServerIgnoringRangeGetsASecondPass)
{
    settings().timeout = 1;
    OriginResource ignoring = resource(200000);
    ignoring.honourRanges = false;
    ignoring.stallAfter = 20000;
    origin.setResource("/ignoring.flv", ignoring);
    auto job = makeJob("/ignoring.flv");
    ASSERT_TRUE(job->startJob());

    // Two range threads give up after four attempts each; the ninth range
    // request comes from the job's own thread after its stream timed out.
    ASSERT_TRUE(waitFor([this] { return origin.rangesSeen().size() >= 9; }));
    ignoring.stallAfter = OriginResource::Never;
    origin.setResource("/ignoring.flv", ignoring);
    ASSERT_TRUE(waitFor([&job] { return !job->isRunning(); }));
    job->waitForRun();

    EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
    EXPECT_FALSE(job->isMultiple());
    EXPECT_EQ(origin.rangesSeen().size(), 12u);
    EXPECT_EQ(origin.requestCount(), 14u);
    EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), 200000));
}

TEST_F(JobTest, ConnectionsDroppedEarlyStillComplete)
{
    OriginResource dropping = resource(300000);
    dropping.dropAfter = 30000;

    download("/dropping.flv", dropping);

    EXPECT_GE(origin.rangesSeen().size(), 9u);
}

TEST_F(JobTest, KeptAliveConnectionsEndWithTheirLastPartialChunk)
{
    // A server that keeps the connection open sends nothing after the body;
    // the last chunk, shorter than the buffer, must not wait for more.
    settings().timeout = 5;
    struct Case
    {
        const char* path;
        OriginResource::AcceptRanges ranges;
        bool multiple;
    };
    const Case cases[] = {
        {"/kept-single.flv", OriginResource::AcceptRanges::None, false},
        {"/kept-multi.flv", OriginResource::AcceptRanges::Bytes, true},
    };
    for (const Case& c : cases)
    {
        OriginResource kept = resource(300001);
        kept.keepAlive = true;
        kept.acceptRanges = c.ranges;
        auto job = download(c.path, kept);
        EXPECT_EQ(job->isMultiple(), c.multiple) << c.path;
        EXPECT_EQ(job->errorText(), "") << c.path;
    }
}

TEST_F(JobTest, StopEndsAStalledRunPromptly)
{
    OriginResource stalled = resource(100000);
    stalled.stallAfter = 5000;
    auto job = startStalled("/stalled.flv", stalled, 2);
    EXPECT_EQ(job->status(), JobStatus::START);

    job->stopJob();
    // Far below the 30 s timeout of the blocked reads.
    EXPECT_TRUE(waitFor([&job] { return !job->isRunning(); }, std::chrono::seconds(10)));
    job->waitForRun();
    EXPECT_EQ(job->status(), JobStatus::WAIT);
    EXPECT_EQ(drainRunEnded(), std::vector<std::string>{origin.url("/stalled.flv")});
}

TEST_F(JobTest, DestroyingARunningJobJoinsItsThreads)
{
    OriginResource stalled = resource(100000);
    stalled.stallAfter = 5000;
    auto job = startStalled("/destroyed.flv", stalled, 2);

    job.reset();

    EXPECT_EQ(drainRunEnded().size(), 1u);
}

} // namespace
} // namespace kembo::engine::test
