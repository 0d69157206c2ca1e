// Who gets what from the stream server: this machine's player (127.0.0.1)
// with the server's own name in "Host", and everyone else (here 127.0.0.2,
// which the server must treat like a host on the LAN), who gets complete,
// checked media copies only.

#include "StreamFixture.h"

#include "jobs/DataName.h"
#include "peers/tests/FakeTracker.h"
#include "support/TestOrigin.h"

#include <fstream>

namespace kembo::engine::test {

namespace {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;

constexpr std::uint64_t Size = 200000;
const char* const SecondAddress = "127.0.0.2";

class StreamClientsTest : public StreamFixture
{
protected:
    void SetUp() override
    {
        OriginResource served;
        served.size = Size;
        origin.setDefault(served);
        holder.setDefault(served);
        // The tracker names the holder for every copy asked about.
        tracker.setBody("1\n127.0.0.1:" + std::to_string(holder.port()) + "\n");
        _settingsLines = "P2P=1\nTracker=" + tracker.endpoint() + "\n";
        StreamFixture::SetUp();
    }

    /// curl from `source` (bound to that address) for `path`.
    CurlReply curlFrom(const std::string& source, const std::string& path, std::vector<std::string> extra = {})
    {
        extra.insert(extra.end(), {"--interface", source});
        const std::string bodyPath = scratchPath("body");
        const std::optional<int> exitCode = ChildProcess::run(curlArgs(streamUrl(path), bodyPath, extra),
                                                              ChildProcess::Output::files(bodyPath + ".out"));
        return replyOf(bodyPath, exitCode);
    }

    /// Starts the job of `url` and waits until its run has ended complete.
    std::shared_ptr<Job> completeJob(const std::string& url)
    {
        EXPECT_TRUE(_boss->start(url));
        EXPECT_TRUE(eventually([&] {
            const std::shared_ptr<Job> job = _boss->findJob(url);
            return job && job->isComplete() && !job->isRunning();
        }));
        return _boss->findJob(url);
    }

    FakeTracker tracker;
    TestOrigin origin;
    TestOrigin holder;
};

} // namespace

TEST_F(StreamClientsTest, OthersGetOnlyCompleteCheckedMediaCopiesThePlayerGetsEverything)
{
    // Checked: every byte from the origin.
    const std::shared_ptr<Job> checked = completeJob(origin.url("/videos/checked.flv"));
    ASSERT_TRUE(checked);
    ASSERT_FALSE(checked->hasUncheckedBytes());
    // Unchecked: a stored copy whose middle came from another engine and
    // has not been checked yet; its origin holds every request, so the
    // check cannot end while the copy is asked for.
    OriginResource held;
    held.size = Size;
    held.stallBeforeHeaders = true;
    origin.setResource("/videos/unchecked.flv", held);
    const std::string uncheckedUrl = origin.url("/videos/unchecked.flv");
    const std::string uncheckedPath = _data + DataName::of(uncheckedUrl);
    std::ofstream(uncheckedPath, std::ios::binary) << TestOrigin::content(0, Size);
    std::ofstream(uncheckedPath + ".log") << uncheckedUrl << ' ' << uncheckedUrl << ' ' << Size << " 1 0:COMPLETE.."
                                          << Size << ":COMPLETE.. unchecked=65536-131072\n";
    ASSERT_TRUE(_boss->start(uncheckedUrl));
    const std::shared_ptr<Job> unchecked = _boss->findJob(uncheckedUrl);
    ASSERT_TRUE(unchecked);
    ASSERT_TRUE(unchecked->hasUncheckedBytes()) << "no unchecked copy: nothing was tested";
    // Complete and checked, but of no media type.
    const std::shared_ptr<Job> notMedia = completeJob(origin.url("/notes/plain.zzz"));
    ASSERT_TRUE(notMedia);
    // Partial: the origin stalls half-way.
    OriginResource stalled;
    stalled.size = Size;
    stalled.acceptRanges = OriginResource::AcceptRanges::None;
    stalled.stallAfter = Size / 2;
    origin.setResource("/videos/partial.flv", stalled);
    const std::string partialUrl = origin.url("/videos/partial.flv");
    ASSERT_TRUE(_boss->start(partialUrl));
    ASSERT_TRUE(available(partialUrl, Size / 2));
    // A finished file of no job.
    const std::string foreign = DataName::of("http://elsewhere.invalid/watched.flv");
    std::ofstream(_data + foreign, std::ios::binary) << TestOrigin::content(0, 1000);

    struct Case
    {
        std::string label;
        std::string name;
        int fromOthers;  ///< status for 127.0.0.2
        int fromPlayer;  ///< status for 127.0.0.1
    };
    const Case cases[] = {
        {"checked", checked->dataName(), 206, 206},
        {"unchecked", unchecked->dataName(), 404, 206},
        {"not media", notMedia->dataName(), 404, 206},
        {"partial", DataName::of(partialUrl), 404, 206},
        {"no job", foreign, 404, 206},
        {"missing", DataName::of("http://elsewhere.invalid/never.flv"), 404, 404},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> range = {"--header", "Range: bytes=0-99"};
        const CurlReply others = curlFrom(SecondAddress, "/" + c.name, range);
        EXPECT_EQ(others.exitCode, 0) << c.label;
        EXPECT_EQ(others.status, c.fromOthers) << c.label;
        if (c.fromOthers == 206)
        {
            EXPECT_TRUE(sameBytes(others.body, TestOrigin::content(0, 100))) << c.label;
        }
        const CurlReply player = curl("/" + c.name, range);
        EXPECT_EQ(player.status, c.fromPlayer) << c.label;
        if (c.fromPlayer == 206)
        {
            EXPECT_TRUE(sameBytes(player.body, TestOrigin::content(0, 100))) << c.label;
        }
    }
    // The 404 of a partial copy is the 404 of a missing file: nothing tells them apart.
    const CurlReply partial = curlFrom(SecondAddress, "/" + DataName::of(partialUrl));
    const CurlReply missing = curlFrom(SecondAddress, "/" + cases[5].name);
    EXPECT_EQ(partial.body, missing.body);
    EXPECT_EQ(partial.header("Content-Length"), missing.header("Content-Length"));
    EXPECT_EQ(partial.header("Content-Type"), missing.header("Content-Type"));
}

TEST_F(StreamClientsTest, ThePlayerMustNameTheServerAsALoopbackHost)
{
    const std::shared_ptr<Job> job = completeJob(origin.url("/videos/named.flv"));
    ASSERT_TRUE(job);
    const std::string port = std::to_string(_boss->streamPort());
    const std::string otherPort = std::to_string(_boss->streamPort() == 65535 ? 1 : _boss->streamPort() + 1);
    struct Case
    {
        std::string host; ///< the whole "Host" header; "Host:" alone sends none
        int status;
    };
    const Case cases[] = {
        {"Host: 127.0.0.1:" + port, 200},
        {"Host: localhost:" + port, 200},
        {"Host: LocalHost:" + port, 200},
        {"Host: [::1]:" + port, 200},
        {"Host: evil.example:" + port, 403},
        {"Host: 127.0.0.1.evil.example:" + port, 403},
        {"Host: localhost." + std::string(":") + port, 403},
        {"Host: 127.0.0.1:" + otherPort, 403},
        {"Host: localhost", 403},
        {"Host: [::1]", 403},
        {"Host: localhost:" + port + "0", 403},
        {"Host: localhost:+" + port, 403},
        {"Host: 127.0.0.2:" + port, 403},
        {"Host:", 403},
    };
    for (const Case& c : cases)
    {
        const CurlReply reply = curl("/" + job->dataName(), {"--header", c.host});
        EXPECT_EQ(reply.exitCode, 0) << c.host;
        EXPECT_EQ(reply.status, c.status) << c.host;
        if (c.status == 200)
        {
            EXPECT_TRUE(sameBytes(reply.body, TestOrigin::content(0, Size))) << c.host;
        }
        else
        {
            EXPECT_EQ(reply.body.find(TestOrigin::content(0, 16)), std::string::npos) << c.host;
        }
    }
    // Others are not held to the rule: a host on the LAN names the server
    // by its own address.
    const CurlReply lan = curl("/" + job->dataName(), {"--interface", SecondAddress, "--header", "Host: 192.168.1.7:" + port});
    EXPECT_EQ(lan.status, 200);
}

} // namespace kembo::engine::test
