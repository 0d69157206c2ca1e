/*
 * Checks that a key's allowance is used up by tryRecord() and record() alike, without touching
 * another key's, and that events outside the window free their place.
 */
#include "RateLimiter.h"

#include <gtest/gtest.h>

namespace kembo::portal {
namespace {

TEST(RateLimiterTest, EachKeyHasItsOwnAllowance)
{
	RateLimiter limiter(2, std::chrono::seconds(3600));
	EXPECT_FALSE(limiter.exhausted("a"));
	EXPECT_TRUE(limiter.tryRecord("a"));
	limiter.record("a");
	EXPECT_TRUE(limiter.exhausted("a"));
	EXPECT_FALSE(limiter.tryRecord("a"));
	EXPECT_TRUE(limiter.tryRecord("b"));
	EXPECT_FALSE(limiter.exhausted("b"));
}

TEST(RateLimiterTest, EventsOutsideTheWindowNoLongerCount)
{
	// With one event allowed, the repeats of each key pass only because a zero-length window has
	// already dropped the earlier ones.
	RateLimiter limiter(1, std::chrono::seconds(0));
	for (int i = 0; i < 5000; ++i) EXPECT_TRUE(limiter.tryRecord(std::to_string(i % 3)));
}

} // namespace
} // namespace kembo::portal
