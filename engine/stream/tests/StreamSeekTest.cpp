#include "FileOrigin.h"
#include "StreamFixture.h"

#include "support/TestOrigin.h"

#include <algorithm>
#include <chrono>

namespace kembo::engine::test {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int CurlPartialFile = 18;

OriginResource throttled(std::uint64_t size, std::uint64_t bytesPerSecond)
{
    OriginResource resource;
    resource.size = size;
    resource.bytesPerSecond = bytesPerSecond;
    return resource;
}

std::vector<std::string> rangeHeader(std::uint64_t start, std::uint64_t length)
{
    return {"--header", "Range: bytes=" + std::to_string(start) + "-" + std::to_string(start + length - 1)};
}

bool asked(const TestOrigin& origin, std::uint64_t start)
{
    const auto ranges = origin.rangesSeen();
    return std::find(ranges.begin(), ranges.end(), "bytes=" + std::to_string(start) + "-") != ranges.end();
}

} // namespace

using StreamSeekTest = StreamFixture;

// In file order the job would need most of a minute to reach the last
// megabyte; the response gets it from a connection that starts there, while
// the bytes from the start are still far behind.
TEST_F(StreamSeekTest, FarRangeIsFetchedFirstWhileTheJobIsFarBehind)
{
    const std::uint64_t size = 64 * MiB;
    TestOrigin origin;
    origin.setResource("/clips/far.flv", throttled(size, MiB));
    const std::string url = origin.url("/clips/far.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, size / 20));

    const std::uint64_t start = size - MiB;
    const CurlReply reply = curl("/" + _boss->findJob(url)->dataName(), rangeHeader(start, MiB));
    const std::uint64_t reached = _boss->findJob(url)->availableLength();
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.header("Content-Range"), "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" +
                                                 std::to_string(size));
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(start, MiB)));
    EXPECT_LT(reached, size / 2) << "the job reached the range in file order";
    EXPECT_TRUE(asked(origin, start)) << "no connection started at the wanted offset";
}

// Two readers wait at once (a player and a peer, or a player's index and its
// picture): every connection is busy, so two give up their ranges.
TEST_F(StreamSeekTest, TwoWaitingResponsesAtDifferentOffsetsAreBothServed)
{
    const std::uint64_t size = 32 * MiB;
    const std::uint64_t length = 128 * 1024;
    TestOrigin origin;
    origin.setResource("/clips/two.flv", throttled(size, 256 * 1024));
    const std::string url = origin.url("/clips/two.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, 256 * 1024));

    const std::string local = _boss->localUrl(url);
    const std::uint64_t starts[] = {size / 10 * 4, size / 10 * 8};
    std::vector<std::unique_ptr<ChildProcess>> clients;
    std::vector<std::string> bodies;
    for (const std::uint64_t start : starts)
    {
        bodies.push_back(scratchPath("two"));
        clients.push_back(std::make_unique<ChildProcess>(curlArgs(local, bodies.back(), rangeHeader(start, length)),
                                                         ChildProcess::Output::files(bodies.back() + ".out")));
    }
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        const CurlReply reply = replyOf(bodies[i], clients[i]->waitExit(120s));
        EXPECT_EQ(reply.exitCode, 0) << starts[i];
        EXPECT_EQ(reply.status, 206) << starts[i];
        EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(starts[i], length))) << starts[i];
        EXPECT_TRUE(asked(origin, starts[i])) << starts[i];
    }
    EXPECT_LT(_boss->findJob(url)->availableLength(), starts[0]) << "the job reached the ranges in file order";
}

enum class SeekEnd
{
    Stop,
    Remove
};

void PrintTo(SeekEnd end, std::ostream* out)
{
    *out << (end == SeekEnd::Stop ? "Stop" : "Remove");
}

class SeekingResponseTest : public StreamFixture, public ::testing::WithParamInterface<SeekEnd>
{
};

// A response waiting far ahead of the job ends when the job stops or goes,
// with at most the bytes its own connection brought.
TEST_P(SeekingResponseTest, EndsWhenTheJobStopsOrGoes)
{
    const std::uint64_t size = 16 * MiB;
    TestOrigin origin;
    origin.setResource("/clips/gone.flv", throttled(size, 16 * 1024));
    const std::string url = origin.url("/clips/gone.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, 8192));

    const std::uint64_t start = size / 10 * 8;
    const std::string bodyPath = scratchPath("gone");
    ChildProcess client(curlArgs(_boss->localUrl(url), bodyPath, rangeHeader(start, MiB)),
                        ChildProcess::Output::files(bodyPath + ".out"));
    ASSERT_TRUE(eventually([&] { return !readFile(bodyPath + ".head").empty(); }));
    ASSERT_TRUE(eventually([&] { return asked(origin, start); }));

    if (GetParam() == SeekEnd::Stop)
        _boss->stop(url);
    else
        _boss->remove(url);
    const CurlReply reply = replyOf(bodyPath, client.waitExit(60s));
    ASSERT_TRUE(reply.exitCode.has_value()) << "the response did not end";
    EXPECT_EQ(*reply.exitCode, CurlPartialFile);
    EXPECT_LT(reply.body.size(), MiB);
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(start, reply.body.size())));
}

INSTANTIATE_TEST_SUITE_P(JobEnds, SeekingResponseTest, ::testing::Values(SeekEnd::Stop, SeekEnd::Remove),
                         [](const ::testing::TestParamInfo<SeekEnd>& info) {
                             return std::string(info.param == SeekEnd::Stop ? "Stop" : "Remove");
                         });

// Real players started at 80 % of a film (its index at the end of the file)
// decode the right frames while the job is far from there in file order.
TEST_F(StreamSeekTest, PlayersStartedAtEightyPercentReadFramesWhileTheJobIsFarBehind)
{
    const std::string source = _folder + "source.mp4";
    ASSERT_EQ(ChildProcess::run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc=duration=100:size=320x240:rate=25", "-c:v", "mpeg4", "-b:v", "600k", "-y",
                                 source},
                                ChildProcess::Output::files(scratchPath("generate"))),
              0);
    const std::string bytes = readFile(source);
    ASSERT_GT(bytes.size(), 3 * MiB);

    FileOrigin origin(bytes, 64 * 1024);
    const std::string url = origin.url("/clips/film.mp4");
    ASSERT_TRUE(_boss->play(url));
    ASSERT_TRUE(available(url, 8192));
    const std::string local = _boss->localUrl(url);

    const auto framesAt80 = [&](const std::string& input, const std::string& output) {
        return ChildProcess::run({"ffmpeg", "-v", "error", "-nostdin", "-ss", "80", "-i", input, "-map", "0:v",
                                  "-frames:v", "5", "-f", "framemd5", "-y", output},
                                 ChildProcess::Output::files(output + ".out"), 120s);
    };
    const std::string frames = scratchPath("frames");
    EXPECT_EQ(framesAt80(local, frames), 0) << readFile(frames + ".out.err");
    const std::string player = scratchPath("mpv");
    EXPECT_EQ(ChildProcess::run({"mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", "--start=80%",
                                 "--frames=5", local},
                                ChildProcess::Output::files(player), 120s),
              0)
        << readFile(player + ".err");
    const std::shared_ptr<Job> job = _boss->findJob(url);
    EXPECT_LT(job->availableLength(), bytes.size() / 2) << "the job reached 80 % in file order";
    EXPECT_FALSE(job->isComplete());

    const std::string expected = scratchPath("expected");
    ASSERT_EQ(framesAt80(source, expected), 0);
    EXPECT_FALSE(readFile(expected).empty());
    EXPECT_EQ(readFile(frames), readFile(expected));
}

} // namespace kembo::engine::test
