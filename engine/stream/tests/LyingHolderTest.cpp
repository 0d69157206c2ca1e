// A holder (another engine, found through the tracker) that alters 200 bytes
// of every 64 KiB and serves the rest true, against each kind of digest the
// origin may give. The player, reading through the stream server while the
// job runs, never gets a wrong byte; the holder is dropped (or never asked);
// the copy ends byte-exact.

#include "StreamFixture.h"

#include "peers/Peers.h"
#include "support/TestOrigin.h"

#include <chrono>

namespace kembo::engine::test {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t Size = 2 * 1024 * 1024;
constexpr std::uint64_t PieceSize = 256 * 1024;
// Slow enough that the holder, which is not throttled, gets ranges.
constexpr std::uint64_t OriginRate = 1024 * 1024;

enum class Digest
{
    PerPiece,
    WholeFile,
    None
};

struct Case
{
    const char* name;
    Digest digest;
    bool holderAsked;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class LyingHolderTest : public StreamFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        OriginResource lies;
        lies.size = Size;
        lies.alterEvery = 64 * 1024;
        lies.alterSpan = 200;
        liar.setDefault(lies);
        OriginResource listing;
        listing.body = "1\n127.0.0.1:" + std::to_string(liar.port()) + "\n";
        tracker.setDefault(listing);
        _settingsLines = "P2P=1\nTracker=127.0.0.1:" + std::to_string(tracker.port()) + "\n";
        StreamFixture::SetUp();
    }

    static OriginResource video(Digest digest)
    {
        OriginResource resource;
        resource.size = Size;
        resource.bytesPerSecond = OriginRate;
        resource.pieceListSize = digest == Digest::PerPiece ? PieceSize : 0;
        resource.reprDigest = digest == Digest::WholeFile;
        return resource;
    }

    /// The tracker heard "+" for `dataName`: the copy was offered to others.
    bool offered(const std::string& dataName) const
    {
        for (const auto& path : tracker.pathsSeen())
        {
            if (path.rfind("/+" + dataName + "@", 0) == 0)
                return true;
        }
        return false;
    }

    TestOrigin origin;
    TestOrigin liar;
    TestOrigin tracker;
};

TEST_P(LyingHolderTest, ThePlayerNeverReadsAWrongByteAndTheCopyEndsExact)
{
    const Case& c = GetParam();
    origin.setResource("/v/clip.flv", video(c.digest));
    const std::string url = origin.url("/v/clip.flv");
    ASSERT_TRUE(_boss->start(url));
    const std::string bodyPath = scratchPath("played");
    const CurlReply reply = replyOf(
        bodyPath, ChildProcess::run(curlArgs(_boss->localUrl(url), bodyPath, {}), ChildProcess::Output::files(bodyPath + ".out")));
    EXPECT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, Size)));

    const std::shared_ptr<Job> job = _boss->findJob(url);
    ASSERT_TRUE(job);
    ASSERT_TRUE(eventually([&] { return !job->isRunning(); }));
    EXPECT_TRUE(job->allBytesChecked()) << job->errorText();
    EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), Size));
    const std::string holder = "http://127.0.0.1:" + std::to_string(liar.port()) + "/" + job->dataName();
    if (c.holderAsked)
    {
        EXPECT_GE(liar.rangesSeen().size(), 1u) << "the holder was never asked: nothing was tested";
        EXPECT_TRUE(Peers::isDistrusted(holder));
    }
    else
    {
        EXPECT_EQ(liar.requestCount(), 0u);
    }
    // Offered onward only as the checked, byte-exact copy it now is.
    EXPECT_TRUE(eventually([&] { return offered(job->dataName()); }));
}

INSTANTIATE_TEST_SUITE_P(Digests, LyingHolderTest,
                         ::testing::Values(Case{"PerPieceList", Digest::PerPiece, true},
                                           Case{"WholeFileDigestOnly", Digest::WholeFile, true},
                                           Case{"NoDigest", Digest::None, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace kembo::engine::test
