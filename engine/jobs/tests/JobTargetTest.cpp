#include "JobFixture.h"

#include "net/TargetRule.h"

namespace kembo::engine::test {
namespace {

using platform::TargetRule;

std::string refusedText(const std::string& host)
{
    return "Refused: " + host + " is a private address; add it to PrivateHostsAllowed to allow it";
}

/// Jobs whose origin lies on this machine or its networks: the origin on
/// 127.0.0.1 is real and must never see a request; the other addresses are
/// refused before any connection is tried (this test's network has none of
/// them).
class JobTargetTest : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        settings().targetRule = TargetRule();
    }

    /// One request fetches it all.
    static OriginResource single(std::uint64_t size)
    {
        OriginResource served = resource(size);
        served.acceptRanges = OriginResource::AcceptRanges::None;
        return served;
    }

    std::unique_ptr<Job> runRefused(const std::string& url, const std::string& host)
    {
        auto job = std::make_unique<Job>(url, settings());
        runToEnd(*job);
        EXPECT_EQ(job->status(), JobStatus::FAILED) << url;
        EXPECT_EQ(job->errorText(), refusedText(host)) << url;
        EXPECT_EQ(job->availableLength(), 0u) << url;
        return job;
    }
};

TEST_F(JobTargetTest, EveryPrivateOriginIsRefusedWithItsText)
{
    const std::string port = ":" + std::to_string(origin.port());
    const char* const hosts[] = {"127.0.0.1",       "10.0.0.5",       "10.255.1.2",   "192.168.1.1",
                                 "172.20.0.1",      "169.254.169.254", "100.64.0.1",  "0.0.0.0",
                                 "[::1]",           "[fc00::1]",      "[fd12:3456::1]", "[fe80::1]",
                                 "[::ffff:10.0.0.1]", "[::ffff:127.0.0.1]"};
    for (const std::string host : hosts)
    {
        // The URI names an IPv6 literal without its brackets.
        const bool bracketed = host.front() == '[';
        runRefused("http://" + host + port + "/secret.flv", bracketed ? host.substr(1, host.size() - 2) : host);
    }
    EXPECT_EQ(origin.requestCount(), 0u);
}

TEST_F(JobTargetTest, AnAllowListedOriginIsFetched)
{
    settings().targetRule = TargetRule({"10.0.0.5", "127.0.0.1"});
    download("/allowed.flv", single(100000));
    EXPECT_EQ(origin.requestCount("/allowed.flv"), 1u);
}

// The origin is allowed; where it redirects is judged again, and the private
// address behind it never gets a request, nor is anything stored.
TEST_F(JobTargetTest, ARedirectToAPrivateAddressIsRefusedUnlessAllowed)
{
    TestOrigin inner("127.0.0.2", 0);
    inner.setDefault(single(100000));
    const std::string secret = "http://127.0.0.2:" + std::to_string(inner.port()) + "/secret.flv";
    OriginResource redirecting;
    redirecting.redirectTo = secret;
    origin.setResource("/video.flv", redirecting);
    settings().targetRule = TargetRule({"127.0.0.1"});

    runRefused(origin.url("/video.flv"), "127.0.0.2");
    EXPECT_EQ(origin.requestCount("/video.flv"), 1u);
    EXPECT_EQ(inner.requestCount(), 0u);

    settings().targetRule = TargetRule({"127.0.0.1", "127.0.0.2"});
    auto job = makeJob("/video.flv");
    runToEnd(*job);
    EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
    EXPECT_EQ(job->effectiveUrl(), secret);
    EXPECT_EQ(inner.requestCount("/secret.flv"), 1u);
}

// A job resumed in multi-connection mode has no first request: its range
// connections judge the origin themselves and stop the run with the text.
TEST_F(JobTargetTest, ResumedRangeConnectionsRefuseAnOriginNoLongerAllowed)
{
    settings().targetRule = TargetRule({"127.0.0.1"});
    OriginResource stalled = resource(1000000);
    stalled.stallAfter = 64 * 1024;
    auto job = startStalled("/resumed.flv", stalled, 1);
    job->stopJob();
    job->waitForRun();
    const std::size_t asked = origin.requestCount();
    ASSERT_TRUE(job->isMultiple());

    settings().targetRule = TargetRule();
    origin.setResource("/resumed.flv", resource(1000000));
    runToEnd(*job);

    EXPECT_EQ(job->status(), JobStatus::FAILED);
    EXPECT_EQ(job->errorText(), refusedText("127.0.0.1"));
    EXPECT_EQ(origin.requestCount(), asked);
}

} // namespace
} // namespace kembo::engine::test
