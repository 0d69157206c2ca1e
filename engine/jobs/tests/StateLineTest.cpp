#include "jobs/StateLine.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using kembo::engine::StateLine;

namespace {

TEST(StateLineTest, EncodesFiveSpaceSeparatedFields)
{
    struct Case { StateLine state; const char* line; };
    const Case cases[] = {
        {{"http://h/v.flv", "http://h/v.flv", 1000, true, "0:COMPLETE..300:START..1000:COMPLETE.."},
         "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..300:START..1000:COMPLETE.."},
        {{"http://h/v.flv", "http://m/v.flv", StateLine::NoLength, false, ""},
         "http://h/v.flv http://m/v.flv 4294967295 0 "},
        {{"http://h/v.flv", "http://h/v.flv", 6442450944ULL, true, "0:COMPLETE..6442450944:COMPLETE.."},
         "http://h/v.flv http://h/v.flv 6442450944 1 0:COMPLETE..6442450944:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.state.encode(), c.line);
        const StateLine back = StateLine::decode(c.state.encode() + "\n");
        EXPECT_EQ(back.sourceUrl, c.state.sourceUrl);
        EXPECT_EQ(back.effectiveUrl, c.state.effectiveUrl);
        EXPECT_EQ(back.totalLength, c.state.totalLength);
        EXPECT_EQ(back.multiple, c.state.multiple);
        EXPECT_EQ(back.segmentMap, c.state.segmentMap);
    }
}

TEST(StateLineTest, SingleConnectionLineMayCarryAMapText)
{
    const StateLine state = StateLine::decode("http://h/v.flv http://h/v.flv 1000 0 0:COMPLETE..");
    EXPECT_FALSE(state.multiple);
    EXPECT_EQ(state.segmentMap, "0:COMPLETE..");
}

TEST(StateLineTest, AttributesFollowTheMapAndSurviveARoundTrip)
{
    struct Case
    {
        StateLine state;
        const char* line;
    };
    const auto single = [](std::uint64_t written, std::string tag, std::string date) {
        StateLine state{"http://h/v.flv", "http://h/v.flv", 1000, false, ""};
        state.written = written;
        state.entityTag = std::move(tag);
        state.lastModified = std::move(date);
        return state;
    };
    StateLine unknownLength{"http://h/v.flv", "http://h/v.flv", StateLine::NoLength, false, ""};
    unknownLength.written = 70000;
    StateLine markLength{"http://h/v.flv", "http://h/v.flv", StateLine::NoLength, true, "0:COMPLETE..4294967295:COMPLETE.."};
    markLength.markLengthIsReal = true;
    markLength.entityTag = "\"a b\"";
    StateLine fromHolders{"http://h/v.flv", "http://h/v.flv", 1000, true, "0:COMPLETE..1000:COMPLETE.."};
    fromHolders.entityTag = "\"v1\"";
    fromHolders.unchecked = "0-100,300-1000";
    const Case cases[] = {
        {single(400, "", ""), "http://h/v.flv http://h/v.flv 1000 0  written=400"},
        {single(1000, "\"v1-1000\"", ""), "http://h/v.flv http://h/v.flv 1000 0  written=1000 etag=%22v1-1000%22"},
        {single(0, "", "Thu, 01 Jan 2026 00:00:00 GMT"),
         "http://h/v.flv http://h/v.flv 1000 0  written=0 modified=Thu%2C%2001%20Jan%202026%2000:00:00%20GMT"},
        {unknownLength, "http://h/v.flv http://h/v.flv 4294967295 0  written=70000"},
        {markLength, "http://h/v.flv http://h/v.flv 4294967295 1 0:COMPLETE..4294967295:COMPLETE.. etag=%22a%20b%22 "
                     "length=known"},
        {fromHolders, "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. etag=%22v1%22 "
                      "unchecked=0-100%2C300-1000"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.state.encode(), c.line);
        const StateLine back = StateLine::decode(std::string(c.line) + "\n");
        EXPECT_EQ(back.totalLength, c.state.totalLength) << c.line;
        EXPECT_EQ(back.lengthKnown(), c.state.lengthKnown()) << c.line;
        EXPECT_EQ(back.markLengthIsReal, c.state.markLengthIsReal) << c.line;
        EXPECT_EQ(back.multiple, c.state.multiple) << c.line;
        EXPECT_EQ(back.segmentMap, c.state.segmentMap) << c.line;
        EXPECT_EQ(back.written, c.state.written) << c.line;
        EXPECT_EQ(back.entityTag, c.state.entityTag) << c.line;
        EXPECT_EQ(back.lastModified, c.state.lastModified) << c.line;
        EXPECT_EQ(back.unchecked, c.state.unchecked) << c.line;
    }
}

TEST(StateLineTest, LinesOfEarlierVersionsHaveNoAttributes)
{
    const StateLine single = StateLine::decode("http://h/v.flv http://h/v.flv 4294967295 0 \n");
    EXPECT_FALSE(single.lengthKnown());
    EXPECT_FALSE(single.written.has_value());
    EXPECT_TRUE(single.entityTag.empty() && single.lastModified.empty());
    const StateLine multi = StateLine::decode("http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..300:START..1000:COMPLETE..");
    EXPECT_TRUE(multi.lengthKnown());
    EXPECT_FALSE(multi.written.has_value());
    EXPECT_EQ(multi.segmentMap, "0:COMPLETE..300:START..1000:COMPLETE..");
    // Nothing unchecked: what older versions stored counts as the origin's.
    EXPECT_TRUE(single.unchecked.empty() && multi.unchecked.empty());
}

TEST(StateLineTest, AttributesOfUnknownNamesArePassedOver)
{
    const StateLine state = StateLine::decode("http://h/v.flv http://h/v.flv 1000 0  colour=blue written=5");
    EXPECT_EQ(state.written, 5u);
    EXPECT_EQ(state.encode(), "http://h/v.flv http://h/v.flv 1000 0  written=5");
}

TEST(StateLineTest, DamagedLinesFailWithJobDecode)
{
    const char* lines[] = {
        "",
        "\n",
        "http://h/v.flv",
        "http://h/v.flv http://h/v.flv",
        "http://h/v.flv http://h/v.flv 1000",
        "http://h/v.flv http://h/v.flv 10x0 1 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv -1 0",
        "http://h/v.flv http://h/v.flv +1000 0",
        "http://h/v.flv http://h/v.flv 18446744073709551616 0",
        "http://h/v.flv http://h/v.flv 1000 2 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 yes 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 01 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 1",
        "http://h/v.flv http://h/v.flv 1000 1 \n",
        "http://h/v.flv http://[::1 1000 0",
        "http://h/v.flv http://h/v.flv 1000 0  written=1001",
        "http://h/v.flv http://h/v.flv 1000 0  written=x",
        "http://h/v.flv http://h/v.flv 1000 0  etag=%2",
        "http://h/v.flv http://h/v.flv 1000 0  etag=%22a%22 modified=Thu",
        "http://h/v.flv http://h/v.flv 1000 0  length=maybe",
        "http://h/v.flv http://h/v.flv 1000 0  written=5 0:COMPLETE..",
        "http://h/v.flv http://h/v.flv 1000 1 written=5",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=0-1001",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=5-5",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=300-400,0-100",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=0-100,50-200",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=0-x",
        "http://h/v.flv http://h/v.flv 1000 1 0:COMPLETE..1000:COMPLETE.. unchecked=100",
    };
    for (const char* line : lines)
    {
        try
        {
            StateLine::decode(line);
            ADD_FAILURE() << "accepted: " << line;
        }
        catch (const Poco::SyntaxException& e)
        {
            std::string shown = line;
            if (!shown.empty() && shown.back() == '\n')
                shown.pop_back();
            EXPECT_EQ(e.displayText(), "Syntax error: Job decode" + (shown.empty() ? "" : ": " + shown)) << line;
        }
    }
}

} // namespace
