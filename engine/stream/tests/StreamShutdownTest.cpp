#include "StreamFixture.h"

#include "support/InFlightClients.h"
#include "support/TestOrigin.h"

#include <chrono>

namespace kembo::engine::test {

using kembo::test::InFlightClients;
using kembo::test::OriginResource;
using kembo::test::TestOrigin;
using namespace std::chrono_literals;

namespace {

constexpr int CurlPartialFile = 18;

} // namespace

using StreamShutdownTest = StreamFixture;

// At quit, a player still reads a file that grows (its response waits for
// bytes), another player is paused (reads nothing of what was sent) and slow
// clients are halfway through a head: the engine's shutdown stops the stream
// server, which cuts them all and returns once no handler runs, before the
// job manager goes (the sanitized build reports a handler that outlives it).
TEST_F(StreamShutdownTest, QuitEndsReadersOfAGrowingFileAndSlowClients)
{
    const std::uint64_t buffer = 8192;
    const std::uint64_t stall = 24 * buffer;
    TestOrigin origin;
    OriginResource resource;
    resource.size = 400 * buffer;
    resource.acceptRanges = OriginResource::AcceptRanges::None;
    resource.stallAfter = stall;
    origin.setResource("/clips/quit.flv", resource);
    const std::string url = origin.url("/clips/quit.flv");
    ASSERT_TRUE(_boss->start(url));
    ASSERT_TRUE(available(url, stall - buffer));

    const std::string local = _boss->localUrl(url);
    const std::string path = local.substr(local.find('/', std::string("http://").size()));
    const std::string bodyPath = scratchPath("quit");
    ChildProcess reader(curlArgs(local, bodyPath, {}), ChildProcess::Output::files(bodyPath + ".out"));
    InFlightClients paused(_boss->streamPort(), 1, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 0, "");
    InFlightClients slow(_boss->streamPort(), 3, "GET " + path + " HTTP/1.1\r\nHo", 0, "");
    ASSERT_TRUE(eventually([&] { return fileSize(bodyPath) >= stall - 4 * buffer; })) << "the reader got nothing";

    _boss.reset();
    const CurlReply reply = replyOf(bodyPath, reader.waitExit(60s));
    ASSERT_TRUE(reply.exitCode.has_value()) << "the reader's response did not end";
    EXPECT_EQ(*reply.exitCode, CurlPartialFile);
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, reply.body.size())));
    EXPECT_EQ(paused.slowClosedWithin(2s), 1) << "the paused player was left connected";
    EXPECT_EQ(slow.slowClosedWithin(2s), 3) << "a slow client was left connected";
    EXPECT_TRUE(slow.refused()) << "the stream port still accepts connections";
}

} // namespace kembo::engine::test
