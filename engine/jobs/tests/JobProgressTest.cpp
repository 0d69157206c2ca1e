#include "jobs/JobProgress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kembo::engine::JobProgress;
using kembo::engine::StateLine;

namespace {

// A multi-connection download of 100 bytes whose map is `map`, or a single
// connection that wrote `written` bytes when `map` is empty.
struct Progress
{
    const char* map;
    std::uint64_t written;
};

void build(JobProgress& progress, const Progress& state)
{
    const bool multiple = *state.map != '\0';
    progress.setLength(true, 100);
    progress.setMultiple(multiple);
    if (!multiple)
    {
        progress.setWritten(state.written);
        return;
    }
    progress.segments().init(100);
    ASSERT_TRUE(progress.segments().parse(state.map)) << state.map;
}

struct StoreCase
{
    const char* name;
    Progress before;
    std::uint64_t start;
    std::uint64_t end;
    bool stored;
    std::uint64_t availableAfter;
    bool completeAfter;
};

TEST(JobProgressTest, AChunkCountsOnlyWhereItAddsBytes)
{
    const StoreCase cases[] = {
        {"single: the count is the caller's", {"", 40}, 40, 50, true, 40, false},
        {"multiple: a gap is filled", {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0}, 40, 60, true, 60, false},
        {"multiple: the last gap completes", {"0:COMPLETE..90:WAIT..100:COMPLETE..", 0}, 90, 100, true, 100, true},
        {"multiple: its first byte is present", {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0}, 30, 50, false, 40, false},
        {"multiple: an empty chunk", {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0}, 40, 40, false, 40, false},
        {"multiple: nothing is missing", {"0:COMPLETE..", 0}, 40, 50, false, 100, true},
        {"multiple: a chunk past a gap", {"0:WAIT..50:COMPLETE..60:WAIT..100:COMPLETE..", 0}, 60, 70, true, 0, false},
    };
    for (const auto& c : cases)
    {
        JobProgress progress;
        build(progress, c.before);
        Poco::FastMutex::ScopedLock lock(progress.lock());
        EXPECT_EQ(progress.markStored(c.start, c.end), c.stored) << c.name;
        EXPECT_EQ(progress.available(), c.availableAfter) << c.name;
        EXPECT_EQ(progress.allBytesPresent(), c.completeAfter) << c.name;
    }
}

TEST(JobProgressTest, RevertFreesOnlyBytesNotPresent)
{
    struct Case
    {
        std::uint64_t start;
        std::uint64_t end;
        bool reverted;
        const char* mapAfter;
    };
    const Case cases[] = {
        {40, 60, true, "0:COMPLETE..40:WAIT..100:COMPLETE.."},
        {10, 60, false, "0:COMPLETE..40:START..100:COMPLETE.."},
        {50, 50, false, "0:COMPLETE..40:START..100:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        JobProgress progress;
        build(progress, {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0});
        progress.segments().mark(40, 100, kembo::engine::JobStatus::START);
        EXPECT_EQ(progress.revert(c.start, c.end), c.reverted) << c.start << "-" << c.end;
        EXPECT_EQ(progress.segments().format(), c.mapAfter) << c.start << "-" << c.end;
    }
}

TEST(JobProgressTest, StateLineHoldsTheMapOrTheCountAndTheLengthMark)
{
    struct Case
    {
        const char* name;
        Progress state;
        std::optional<std::uint64_t> length; // none: an answer without a length
        bool multiple;
        std::optional<std::uint64_t> written;
        bool markLengthIsReal;
    };
    const Case cases[] = {
        {"single", {"", 30}, 100, false, 30, false},
        {"multiple", {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0}, 100, true, std::nullopt, false},
        {"no length", {"", 30}, std::nullopt, false, 30, false},
        {"a real length of the mark's value", {"", 30}, JobProgress::NoLength, false, 30, true},
    };
    for (const auto& c : cases)
    {
        JobProgress progress;
        build(progress, c.state);
        if (c.length != std::optional<std::uint64_t>(100))
            progress.setLength(c.length.has_value(), c.length.value_or(JobProgress::NoLength));
        StateLine line;
        progress.describe(line);
        EXPECT_EQ(line.multiple, c.multiple) << c.name;
        EXPECT_EQ(line.written, c.written) << c.name;
        EXPECT_EQ(line.markLengthIsReal, c.markLengthIsReal) << c.name;
        EXPECT_EQ(line.lengthKnown(), c.length.has_value()) << c.name;
        if (c.multiple)
            EXPECT_EQ(line.segmentMap, c.state.map) << c.name;
    }
}

TEST(JobProgressTest, ClearForgetsCountsBeforeTheMap)
{
    JobProgress progress;
    build(progress, {"0:COMPLETE..40:WAIT..100:COMPLETE..", 0});
    const std::uint64_t before = progress.storedGeneration();
    progress.clear();
    EXPECT_FALSE(progress.isMultiple());
    EXPECT_FALSE(progress.lengthKnown());
    EXPECT_EQ(progress.totalLength(), 0u);
    EXPECT_EQ(progress.available(), 0u);
    EXPECT_FALSE(progress.allBytesPresent());
    EXPECT_GT(progress.storedGeneration(), before);
}

} // namespace
