#include "FileOrigin.h"
#include "StreamFixture.h"

#include "support/TestOrigin.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kembo::engine::test {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;
using namespace std::chrono_literals;

namespace {

// Jobs read in buffers of this size, so stall points on its multiples are
// points the job's available length reaches exactly.
constexpr std::uint64_t Buffer = 8192;

constexpr int CurlPartialFile = 18;

// True once some client holds an established TCP connection to `port` on
// this host (read from the kernel's table, so no request is needed).
bool connectedTo(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[8];
    std::snprintf(wanted, sizeof(wanted), "%04X", port);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "01" && remote.size() > 5 && remote.substr(remote.size() - 4) == wanted)
            return true;
    }
    return false;
}

OriginResource singleConnection(std::uint64_t size, std::uint64_t stallAfter)
{
    OriginResource resource;
    resource.size = size;
    resource.acceptRanges = OriginResource::AcceptRanges::None;
    resource.stallAfter = stallAfter;
    return resource;
}

} // namespace

using StreamJobTest = StreamFixture;

TEST_F(StreamJobTest, StreamsAsTheJobAdvances)
{
    const std::uint64_t size = 40 * Buffer;
    const std::uint64_t stall = 16 * Buffer;
    TestOrigin origin;
    OriginResource resource = singleConnection(size, stall);
    origin.setResource("/clips/advance.flv", resource);
    const std::string url = origin.url("/clips/advance.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, stall - Buffer));

    const std::string bodyPath = scratchPath("advance");
    ChildProcess client(curlArgs(_boss->localUrl(url), bodyPath, {}), ChildProcess::Output::files(bodyPath + ".out"));
    // What is present arrives while the job is held up at the stall point.
    EXPECT_TRUE(eventually([&] { return fileSize(bodyPath) >= stall - 3 * Buffer; }));
    EXPECT_TRUE(client.running());
    EXPECT_LT(fileSize(bodyPath), size);

    resource.stallAfter = OriginResource::Never;
    origin.setResource("/clips/advance.flv", resource);
    const CurlReply reply = replyOf(bodyPath, client.waitExit(120s));
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(size));
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, size)));
}

TEST_F(StreamJobTest, RequestBeforeTheFirstAnswerWaitsForTheLength)
{
    const std::uint64_t size = 12 * Buffer + 5;
    TestOrigin origin;
    OriginResource resource = singleConnection(size, OriginResource::Never);
    resource.stallBeforeHeaders = true;
    origin.setResource("/clips/early.flv", resource);
    const std::string url = origin.url("/clips/early.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(eventually([&] { return origin.requestCount("/clips/early.flv") >= 1; }));

    const std::string bodyPath = scratchPath("early");
    ChildProcess client(curlArgs(_boss->localUrl(url), bodyPath, {}), ChildProcess::Output::files(bodyPath + ".out"));
    ASSERT_TRUE(eventually([&] { return connectedTo(_boss->streamPort()); }));

    resource.stallBeforeHeaders = false;
    origin.setResource("/clips/early.flv", resource);
    const CurlReply reply = replyOf(bodyPath, client.waitExit(120s));
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(size));
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, size)));
}

TEST_F(StreamJobTest, RangeOfARunningJobWaitsForItsBytes)
{
    const std::uint64_t size = 200000;
    TestOrigin origin;
    OriginResource resource = singleConnection(size, 4 * Buffer);
    origin.setResource("/clips/range.flv", resource);
    const std::string url = origin.url("/clips/range.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, 3 * Buffer));

    const std::string bodyPath = scratchPath("range");
    ChildProcess client(curlArgs(_boss->localUrl(url), bodyPath, {"--header", "Range: bytes=150000-159999"}),
                        ChildProcess::Output::files(bodyPath + ".out"));
    EXPECT_TRUE(eventually([&] { return !readFile(bodyPath + ".head").empty(); }));
    EXPECT_TRUE(client.running());

    resource.stallAfter = OriginResource::Never;
    origin.setResource("/clips/range.flv", resource);
    const CurlReply reply = replyOf(bodyPath, client.waitExit(120s));
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.header("Content-Range"), "bytes 150000-159999/200000");
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(150000, 10000)));
}

enum class RunEnd
{
    Stop,
    Remove,
    Failure,
    ShutDown
};

const char* nameOf(RunEnd end)
{
    const char* names[] = {"Stop", "Remove", "Failure", "ShutDown"};
    return names[static_cast<int>(end)];
}

std::string runEndName(const ::testing::TestParamInfo<RunEnd>& info)
{
    return nameOf(info.param);
}

void PrintTo(RunEnd end, std::ostream* out)
{
    *out << nameOf(end);
}

class WaitingResponseTest : public StreamFixture, public ::testing::WithParamInterface<RunEnd>
{
};

// A response waiting for bytes that the job will no longer bring ends short
// (curl reports a partial file) instead of holding a worker for ever.
TEST_P(WaitingResponseTest, EndsWhenTheRunEndsWithoutTheBytes)
{
    const RunEnd end = GetParam();
    const std::uint64_t size = 300000;
    const std::uint64_t stall = 4 * Buffer;
    TestOrigin origin;
    OriginResource resource = singleConnection(size, stall);
    // The origin breaks off: the run ends by itself, without the rest.
    const std::uint64_t dropped = 100000;
    if (end == RunEnd::Failure)
        resource.dropAfter = dropped;
    origin.setResource("/clips/end.flv", resource);
    const std::string url = origin.url("/clips/end.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, stall - Buffer));

    const std::string bodyPath = scratchPath("end");
    const std::vector<std::string> range = {"--header", "Range: bytes=" + std::to_string(size - 1000) + "-"};
    ChildProcess client(curlArgs(_boss->localUrl(url), bodyPath, end == RunEnd::Failure ? std::vector<std::string>{} : range),
                        ChildProcess::Output::files(bodyPath + ".out"));
    ASSERT_TRUE(eventually([&] { return !readFile(bodyPath + ".head").empty(); }));

    switch (end)
    {
    case RunEnd::Stop:
        _boss->stop(url);
        break;
    case RunEnd::Remove:
        _boss->remove(url);
        break;
    case RunEnd::Failure:
        resource.stallAfter = OriginResource::Never;
        origin.setResource("/clips/end.flv", resource);
        break;
    case RunEnd::ShutDown:
        _boss.reset();
        break;
    }
    const CurlReply reply = replyOf(bodyPath, client.waitExit(60s));
    ASSERT_TRUE(reply.exitCode.has_value()) << "the response did not end";
    EXPECT_EQ(*reply.exitCode, CurlPartialFile);
    if (end == RunEnd::Failure)
    {
        // Everything the job kept, then the end.
        const std::uint64_t kept = _boss->findJob(url)->availableLength();
        EXPECT_GT(kept, stall);
        EXPECT_LE(kept, dropped);
        EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, kept)));
    }
    else
        EXPECT_TRUE(reply.body.empty());
}

INSTANTIATE_TEST_SUITE_P(RunEnds, WaitingResponseTest,
                         ::testing::Values(RunEnd::Stop, RunEnd::Remove, RunEnd::Failure, RunEnd::ShutDown),
                         runEndName);

struct MediaCase
{
    const char* name;
    const char* extension;
    std::vector<std::string> encoding;
    const char* formatName;
};

void PrintTo(const MediaCase& media, std::ostream* out)
{
    *out << media.name;
}

class MediaStreamTest : public StreamFixture, public ::testing::WithParamInterface<MediaCase>
{
};

// Real players' demuxers read a real file through the local stream URL while
// the job still downloads it from a throttled origin.
TEST_P(MediaStreamTest, PlayersReadTheFileWhileItDownloads)
{
    const MediaCase& media = GetParam();
    const std::string source = _folder + "source." + media.extension;
    std::vector<std::string> generate = {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                         "testsrc=duration=4:size=320x240:rate=25", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=4"};
    generate.insert(generate.end(), media.encoding.begin(), media.encoding.end());
    generate.insert(generate.end(), {"-y", source});
    ASSERT_EQ(ChildProcess::run(generate, ChildProcess::Output::files(scratchPath("generate"))), 0);
    const std::string bytes = readFile(source);
    ASSERT_GT(bytes.size(), 100000u);

    FileOrigin origin(bytes, 16384);
    const std::string url = origin.url(std::string("/clips/movie.") + media.extension);
    ASSERT_TRUE(_boss->play(url));
    ASSERT_TRUE(available(url, Buffer));
    const std::string local = _boss->localUrl(url);

    const std::string copyPath = scratchPath("copy");
    const std::string probePath = scratchPath("probe");
    const std::string framesPath = scratchPath("frames");
    ChildProcess copy(curlArgs(local, copyPath, {}), ChildProcess::Output::files(copyPath + ".out"));
    ChildProcess probe({"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1", local},
                       ChildProcess::Output::files(probePath));
    ChildProcess frames({"ffmpeg", "-v", "error", "-nostdin", "-i", local, "-map", "0", "-c", "copy", "-f", "framemd5",
                         "-y", framesPath},
                        ChildProcess::Output::files(framesPath + ".out"));
    const std::shared_ptr<Job> job = _boss->findJob(url);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(job->isComplete()) << "the origin was not slow enough to test streaming";

    EXPECT_EQ(copy.waitExit(120s), 0);
    EXPECT_EQ(probe.waitExit(120s), 0) << readFile(probePath + ".err");
    EXPECT_EQ(frames.waitExit(120s), 0) << readFile(framesPath + ".out.err");
    EXPECT_TRUE(sameBytes(readFile(copyPath), bytes));
    EXPECT_EQ(readFile(probePath), std::string("format_name=") + media.formatName + "\n");

    const std::string expectedFrames = scratchPath("expected");
    ASSERT_EQ(ChildProcess::run({"ffmpeg", "-v", "error", "-nostdin", "-i", source, "-map", "0", "-c", "copy", "-f",
                                 "framemd5", "-y", expectedFrames},
                                ChildProcess::Output::files(expectedFrames + ".out")),
              0);
    EXPECT_EQ(readFile(framesPath), readFile(expectedFrames));
    EXPECT_FALSE(readFile(framesPath).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MediaStreamTest,
    ::testing::Values(MediaCase{"Flv", "flv", {"-c:v", "flv1", "-b:v", "400k", "-c:a", "adpcm_swf", "-ar", "22050"}, "flv"},
                      MediaCase{"Mp4", "mp4", {"-c:v", "mpeg4", "-b:v", "400k", "-c:a", "aac"}, "mov,mp4,m4a,3gp,3g2,mj2"}),
    [](const ::testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

} // namespace kembo::engine::test
