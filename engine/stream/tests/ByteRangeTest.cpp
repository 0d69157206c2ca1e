#include "stream/ByteRange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kembo::engine::ByteRange;

namespace {

struct Case
{
    const char* value;
    std::uint64_t total;
    const char* expected; ///< Content-Range, or "400" when the value is refused
};

std::string outcome(const std::optional<ByteRange>& range)
{
    return range ? range->contentRange() : "400";
}

} // namespace

TEST(ByteRange, AcceptsSingleRangesAndRefusesEverythingElse)
{
    const Case cases[] = {
        // the accepted forms
        {"bytes=100-", 1000, "bytes 100-999/1000"},
        {"bytes=0-999", 1000, "bytes 0-999/1000"},
        {"bytes=10-10", 1000, "bytes 10-10/1000"},
        {"bytes=999-", 1000, "bytes 999-999/1000"},
        {"bytes=999-999", 1000, "bytes 999-999/1000"},
        {"Bytes=1-2", 1000, "bytes 1-2/1000"},
        {" bytes=1-2 ", 1000, "bytes 1-2/1000"},
        // an end of 0 means to the end, whatever the start
        {"bytes=0-0", 1000, "bytes 0-999/1000"},
        {"bytes=5-0", 1000, "bytes 5-999/1000"},
        {"bytes=0-00", 1000, "bytes 0-999/1000"},
        // end beyond the total
        {"bytes=0-1000", 1000, "400"},
        {"bytes=0-18446744073709551615", 1000, "400"},
        // start at or beyond the total, nothing to serve
        {"bytes=1000-", 1000, "400"},
        {"bytes=5000-6000", 1000, "400"},
        {"bytes=0-", 0, "400"},
        {"bytes=0-0", 0, "400"},
        // start above end
        {"bytes=500-100", 1000, "400"},
        // suffix, several ranges, signs, garbage, too large
        {"bytes=-500", 1000, "400"},
        {"bytes=0-1,5-9", 1000, "400"},
        {"bytes=0-1, 5-9", 1000, "400"},
        {"bytes=+5-9", 1000, "400"},
        {"bytes=5--9", 1000, "400"},
        {"bytes=5-+9", 1000, "400"},
        {"bytes=5 -9", 1000, "400"},
        {"bytes=a-9", 1000, "400"},
        {"bytes=5-9x", 1000, "400"},
        {"bytes=5", 1000, "400"},
        {"bytes=", 1000, "400"},
        {"bytes", 1000, "400"},
        {"items=0-9", 1000, "400"},
        {"0-9", 1000, "400"},
        {"=0-9", 1000, "400"},
        {"", 1000, "400"},
        {"bytes=18446744073709551616-", 1000, "400"},
        {"bytes=99999999999999999999999-", 1000, "400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(ByteRange::parse(c.value, c.total)), c.expected) << "Range: " << c.value << " of " << c.total;
}

TEST(ByteRange, LengthCoversStartToEnd)
{
    const std::optional<ByteRange> range = ByteRange::parse("bytes=100-", 1000);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, 100u);
    EXPECT_EQ(range->end, 1000u);
    EXPECT_EQ(range->length(), 900u);
    EXPECT_EQ(ByteRange::whole(0).length(), 0u);
}

TEST(ByteRange, HandlesTotalsBeyondFourGibibytes)
{
    const std::uint64_t total = 6ULL << 30;
    EXPECT_EQ(outcome(ByteRange::parse("bytes=5000000000-", total)), "bytes 5000000000-6442450943/6442450944");
}
