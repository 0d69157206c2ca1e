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
