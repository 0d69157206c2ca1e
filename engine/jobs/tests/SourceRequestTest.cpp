#include "jobs/HostRules.h"
#include "jobs/SourceRequest.h"

#include <gtest/gtest.h>

using kembo::engine::HostRules;
using kembo::engine::SourceRequest;
using kembo::engine::Validator;

namespace {

struct RefererCase
{
    const char* source;   ///< the job's source URL, the range request's referer
    const char* target;   ///< where the range request goes
    bool sent;
};

class RangeRefererTest : public ::testing::TestWithParam<RefererCase>
{
};

// An https source URL never travels in clear to a plain-http peer; every
// other pairing keeps the referer.
TEST_P(RangeRefererTest, RefererIsSentUnlessHttpsWouldGoOutInClear)
{
    const RefererCase& c = GetParam();
    const auto request =
        SourceRequest::range(Poco::URI(c.target), c.source, 100, Validator(), HostRules::builtInSiteList());
    EXPECT_EQ(request.has("Referer"), c.sent);
    if (c.sent)
    {
        EXPECT_EQ(request.get("Referer"), c.source);
    }
    EXPECT_EQ(request.get("Range"), "bytes=100-");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RangeRefererTest,
    ::testing::Values(RefererCase{"http://origin.test/a.flv", "http://origin.test/a.flv", true},
                      RefererCase{"http://origin.test/a.flv", "http://127.0.0.1:8000/0123.flv", true},
                      RefererCase{"https://origin.test/a.flv?token=s", "https://origin.test/a.flv?token=s", true},
                      RefererCase{"https://origin.test/a.flv?token=s", "http://127.0.0.1:8000/0123.flv", false},
                      RefererCase{"HTTPS://origin.test/a.flv", "http://127.0.0.1:8000/0123.flv", false},
                      RefererCase{"http://origin.test/a.flv", "https://mirror.test/a.flv", true}));

} // namespace
