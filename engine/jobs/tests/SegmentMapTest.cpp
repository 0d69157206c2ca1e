/*
 * These tests pin down the run list that records which bytes of a file are present, being fetched
 * or free. Most build a map from its text form, apply one operation and compare the text that
 * format() returns, so both the run borders and the merging of neighbours are checked. A run
 * reaches from its own offset to that of the next node, and the last node is an endless COMPLETE
 * run. Parsing, random input and threads sharing one map are covered too, with isSound stating
 * what a usable list must satisfy.
 */
#include "jobs/SegmentMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>

using kembo::engine::JobStatus;
using kembo::engine::SegmentMap;

namespace {

constexpr auto C = JobStatus::COMPLETE;
constexpr auto S = JobStatus::START;
constexpr auto W = JobStatus::WAIT;

// Builds a map from its text form. Parsing frees START runs, so those are
// marked START again afterwards.
void build(SegmentMap& map, const std::string& text, std::uint64_t total = 1000)
{
    // The total is set apart from the text because parse leaves it alone; available() needs it
    // when the endless last run is the first one.
    map.setTotal(total);
    ASSERT_TRUE(map.parse(text)) << text;
    // A copy taken before marking, so that merges made by mark cannot shift the offsets this loop
    // walks over.
    const auto nodes = map.nodes();
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        // The leading dots tie the number to the start of a piece. Without them, looking for
        // "0:START" would also match inside "300:START" and mark the wrong run.
        if ((".." + text).find(".." + std::to_string(nodes[i].offset) + ":START") != std::string::npos)
            map.mark(nodes[i].offset, nodes[i + 1].offset, S);
    }
    // Catches a text that the steps above cannot reproduce, so that a test never starts from a
    // different map than its table shows.
    ASSERT_EQ(map.format(), text);
}

// A sound list starts at 0, rises strictly and ends in a COMPLETE run. Neighbours with equal
// states are allowed, since parse and releaseStarted leave them unmerged.
bool isSound(const std::vector<SegmentMap::Node>& nodes)
{
    if (nodes.empty() || nodes.front().offset != 0 || nodes.back().state != C)
        return false;
    for (std::size_t i = 1; i < nodes.size(); ++i)
    {
        if (nodes[i].offset <= nodes[i - 1].offset)
            return false;
    }
    return true;
}

TEST(SegmentMapTest, InitCoversTheFileWithOneStartedRun)
{
    // A length of 0 has no bytes to fetch, so only the endless COMPLETE run remains. 6442450944 is
    // 6 GiB and does not fit in 32 bits.
    struct Case { std::uint64_t total; const char* text; };
    const Case cases[] = {
        {1000, "0:START..1000:COMPLETE.."},
        {0, "0:COMPLETE.."},
        {6442450944ULL, "0:START..6442450944:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        SegmentMap map;
        // Old contents are put in first to show that init replaces them instead of adding to them.
        map.parse("0:COMPLETE..5:WAIT..9:COMPLETE..");
        map.init(c.total);
        EXPECT_EQ(map.format(), c.text) << c.total;
        EXPECT_EQ(map.total(), c.total);
        EXPECT_EQ(map.available(), 0u) << c.total;
    }
}

// mark returns false when the whole range lies inside one present run, and true otherwise, even
// for an empty range in a started run. Marking START or COMPLETE replaces the states in the range,
// so START from 350 to 650 wipes out the present bytes from 400 to 600. WAIT behaves differently:
// 350 to 400 frees the whole started run from 300 to 600.
TEST(SegmentMapTest, MarkFollowsTheAssignAndGiveBackRules)
{
    struct Case
    {
        const char* before;
        std::uint64_t start;
        std::uint64_t end;
        JobStatus state;
        bool result;
        const char* after; // nullptr: unchanged
    };
    const Case cases[] = {
        {"0:START..1000:COMPLETE..", 0, 300, C, true, "0:COMPLETE..300:START..1000:COMPLETE.."},
        {"0:COMPLETE..300:START..1000:COMPLETE..", 300, 1000, C, true, "0:COMPLETE.."},
        // Inside one present run, the last (endless) one included.
        {"0:COMPLETE..300:START..1000:COMPLETE..", 100, 200, C, false, nullptr},
        {"0:COMPLETE..300:START..1000:COMPLETE..", 0, 300, C, false, nullptr},
        {"0:COMPLETE..300:START..1000:COMPLETE..", 1000, 1200, S, false, nullptr},
        {"0:COMPLETE..300:START..1000:COMPLETE..", 100, 200, W, false, nullptr},
        {"0:COMPLETE..300:START..1000:COMPLETE..", 150, 150, C, false, nullptr},
        // Starts in a present run and reaches past it.
        {"0:COMPLETE..300:START..1000:COMPLETE..", 200, 500, C, true, "0:COMPLETE..500:START..1000:COMPLETE.."},
        {"0:START..1000:COMPLETE..", 400, 600, C, true, "0:START..400:COMPLETE..600:START..1000:COMPLETE.."},
        {"0:START..400:COMPLETE..600:START..1000:COMPLETE..", 300, 700, C, true,
         "0:START..300:COMPLETE..700:START..1000:COMPLETE.."},
        {"0:START..400:COMPLETE..600:START..1000:COMPLETE..", 350, 650, S, true, "0:START..1000:COMPLETE.."},
        {"0:START..1000:COMPLETE..", 900, 2000, C, true, "0:START..900:COMPLETE.."},
        {"0:START..1000:COMPLETE..", 500, 500, C, true, nullptr},
        // Taking the middle of a free run.
        {"0:COMPLETE..300:WAIT..1000:COMPLETE..", 400, 500, S, true,
         "0:COMPLETE..300:WAIT..400:START..500:WAIT..1000:COMPLETE.."},
        // Neighbouring started runs merge, whoever fetches them.
        {"0:COMPLETE..300:WAIT..600:START..1000:COMPLETE..", 300, 600, S, true, "0:COMPLETE..300:START..1000:COMPLETE.."},
        // Giving back frees the whole started run; a free run stays as it is.
        {"0:COMPLETE..300:START..600:COMPLETE..", 350, 400, W, true, "0:COMPLETE..300:WAIT..600:COMPLETE.."},
        {"0:COMPLETE..300:WAIT..600:START..1000:COMPLETE..", 350, 400, W, true, nullptr},
        // Offsets beyond 32 bits.
        {"0:START..6442450944:COMPLETE..", 0, 4294967396ULL, C, true,
         "0:COMPLETE..4294967396:START..6442450944:COMPLETE.."},
        {"0:COMPLETE..5000000000:START..6442450944:COMPLETE..", 5000000100ULL, 5000000200ULL, W, true,
         "0:COMPLETE..5000000000:WAIT..6442450944:COMPLETE.."},
        {"0:COMPLETE..4294967296:START..6442450944:COMPLETE..", 4294967296ULL, 6442450944ULL, C, true, "0:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " mark [" + std::to_string(c.start) + "," + std::to_string(c.end) +
                     ") " + kembo::engine::statusWord(c.state));
        SegmentMap map;
        // The total stays at 1000 even for the rows with larger offsets; the expected texts depend
        // only on the runs.
        build(map, c.before);
        EXPECT_EQ(map.mark(c.start, c.end, c.state), c.result);
        EXPECT_EQ(map.format(), c.after ? c.after : c.before);
    }
}

TEST(SegmentMapTest, MarkOnAnEmptyMapChangesNothing)
{
    SegmentMap map;
    EXPECT_FALSE(map.mark(0, 100, C));
    EXPECT_FALSE(map.mark(0, 100, W));
    EXPECT_TRUE(map.nodes().empty());
}

// Only the first run counts, so present bytes after a gap add nothing: with 300 to 600 free the
// answer is 300, although the bytes from 600 on are present. When the first run is also the last,
// it has no end of its own and the total is the answer.
TEST(SegmentMapTest, AvailableCountsPresentBytesFromTheStart)
{
    struct Case { const char* text; std::uint64_t total; std::uint64_t available; };
    const Case cases[] = {
        {"0:COMPLETE..300:START..1000:COMPLETE..", 1000, 300},
        {"0:COMPLETE..300:WAIT..600:COMPLETE..", 1000, 300},
        {"0:START..1000:COMPLETE..", 1000, 0},
        {"0:COMPLETE..", 1000, 1000},
        {"0:COMPLETE..4294967396:WAIT..6442450944:COMPLETE..", 6442450944ULL, 4294967396ULL},
        {"0:COMPLETE..", 6442450944ULL, 6442450944ULL},
    };
    for (const auto& c : cases)
    {
        SegmentMap map;
        build(map, c.text, c.total);
        EXPECT_EQ(map.available(), c.available) << c.text;
    }
}

// The second mark joins both the present run before it and the endless run after it, which leaves
// a single node at offset 0.
TEST(SegmentMapTest, DownloadInTwoStepsEndsAsOnePresentRun)
{
    SegmentMap map;
    map.init(1000);
    ASSERT_TRUE(map.mark(0, 300, C));
    EXPECT_EQ(map.format(), "0:COMPLETE..300:START..1000:COMPLETE..");
    EXPECT_EQ(map.available(), 300u);
    ASSERT_TRUE(map.mark(300, 1000, C));
    ASSERT_EQ(map.nodes().size(), 1u);
    EXPECT_EQ(map.available(), 1000u);
}

// With no nodes at all, available() falls back to the total while isPresent() still says no. The
// two therefore disagree on an empty map, and callers cannot derive one from the other.
TEST(SegmentMapTest, ClearedMapReportsTheTotal)
{
    SegmentMap map;
    map.init(1000);
    map.clear();
    EXPECT_TRUE(map.nodes().empty());
    EXPECT_EQ(map.total(), 1000u);
    EXPECT_EQ(map.available(), 1000u);
    EXPECT_EQ(map.format(), "");
    EXPECT_FALSE(map.isPresent(0));
}

// A free run wins even when a started run lies before it, as with START at 300 and WAIT at 600.
// STOP runs are skipped, and the endless last run is not offered, because it is COMPLETE.
TEST(SegmentMapTest, NextRangePrefersFreeRunsThenStartedOnes)
{
    struct Case { const char* text; bool found; std::uint64_t start; std::uint64_t end; JobStatus state; };
    const Case cases[] = {
        {"0:COMPLETE..300:WAIT..600:START..1000:COMPLETE..", true, 300, 600, W},
        {"0:COMPLETE..300:START..600:WAIT..1000:COMPLETE..", true, 600, 1000, W},
        {"0:COMPLETE..300:START..1000:COMPLETE..", true, 300, 1000, S},
        {"0:START..300:COMPLETE..600:START..1000:COMPLETE..", true, 0, 300, S},
        {"0:COMPLETE..", false, 0, 0, W},
        {"0:STOP..100:WAIT..200:COMPLETE..", true, 100, 200, W},
        {"0:COMPLETE..5000000000:WAIT..6000000000:COMPLETE..", true, 5000000000ULL, 6000000000ULL, W},
    };
    for (const auto& c : cases)
    {
        SegmentMap map;
        build(map, c.text);
        SegmentMap::Range range;
        ASSERT_EQ(map.nextRange(range), c.found) << c.text;
        // The range carries no result when nothing was found, so the remaining columns of that row
        // are not compared.
        if (!c.found)
            continue;
        EXPECT_EQ(range.start, c.start) << c.text;
        EXPECT_EQ(range.end, c.end) << c.text;
        EXPECT_EQ(range.state, c.state) << c.text;
    }
}

TEST(SegmentMapTest, NextRangeStopsAtAnUnmergedNeighbour)
{
    SegmentMap map;
    // parse turns the START run into WAIT without joining it to the run before, which leaves two
    // free neighbours, 0 to 500 and 500 to 1000. nextRange hands out only the first of them.
    ASSERT_TRUE(map.parse("0:WAIT..500:START..1000:COMPLETE.."));
    SegmentMap::Range range;
    ASSERT_TRUE(map.nextRange(range));
    EXPECT_EQ(range.start, 0u);
    EXPECT_EQ(range.end, 500u);

    SegmentMap empty;
    EXPECT_FALSE(empty.nextRange(range));
}

// A run includes its first offset and excludes its end: 299 is present and 300 is not. Every
// offset from 4294967396 up to the largest 64-bit value falls into the endless last run.
TEST(SegmentMapTest, IsPresentLooksAtTheRunHoldingTheOffset)
{
    SegmentMap map;
    build(map, "0:COMPLETE..300:WAIT..600:START..4294967396:COMPLETE..");
    struct Case { std::uint64_t offset; bool present; };
    const Case cases[] = {
        {0, true}, {299, true}, {300, false}, {599, false}, {600, false},
        {4294967395ULL, false}, {4294967396ULL, true}, {~0ULL, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.isPresent(c.offset), c.present) << c.offset;
}

// Readers that seek ask where present bytes end from their offset, and the
// job asks where the missing bytes holding an offset begin.
TEST(SegmentMapTest, PresentEndAndMissingFromFollowTheRunsAroundAnOffset)
{
    SegmentMap map;
    build(map, "0:COMPLETE..300:WAIT..600:START..800:COMPLETE..900:START..1000:COMPLETE..");
    struct Case { std::uint64_t offset; std::uint64_t presentEnd; std::uint64_t missingFrom; };
    // An offset in missing bytes is its own presentEnd, and one in present bytes is its own
    // missingFrom. Going back from 650 gives 300, not 600, because WAIT and START both count as
    // missing and the search crosses the border between them. From the last run both calls return
    // the offset itself.
    const Case cases[] = {
        {0, 300, 0}, {299, 300, 299}, {300, 300, 300}, {650, 650, 300}, {799, 799, 300},
        {800, 900, 800}, {950, 950, 900}, {1000, 1000, 1000}, {5000, 5000, 5000},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(map.presentEnd(c.offset), c.presentEnd) << c.offset;
        EXPECT_EQ(map.missingFrom(c.offset), c.missingFrom) << c.offset;
    }
    SegmentMap empty;
    EXPECT_EQ(empty.presentEnd(10), 10u);
}

// Unlike mark with WAIT, giveBack keeps the part before the start: from 400 on, the bytes from 300
// to 400 remain START. The limit is cut to the end of the run, so 5000 frees up to 1000. A start
// in present bytes or an empty range changes nothing and returns false.
TEST(SegmentMapTest, GiveBackFreesTheRestOfAStartedRunUpToTheLimit)
{
    struct Case { std::uint64_t start; std::uint64_t limit; bool changed; const char* after; };
    const Case cases[] = {
        {400, 500, true, "0:COMPLETE..300:START..400:WAIT..500:START..1000:COMPLETE.."},
        {400, 5000, true, "0:COMPLETE..300:START..400:WAIT..1000:COMPLETE.."},
        {300, 1000, true, "0:COMPLETE..300:WAIT..1000:COMPLETE.."},
        {100, 500, false, "0:COMPLETE..300:START..1000:COMPLETE.."},
        {400, 400, false, "0:COMPLETE..300:START..1000:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        SegmentMap map;
        build(map, "0:COMPLETE..300:START..1000:COMPLETE..");
        EXPECT_EQ(map.giveBack(c.start, c.limit), c.changed) << c.start;
        EXPECT_EQ(map.format(), c.after) << c.start;
    }
}

// The border between former started and free runs survives, which gives three WAIT runs in a row.
// The concurrent test below relies on this to get many small free runs.
TEST(SegmentMapTest, ReleaseStartedFreesStartedRunsWithoutMerging)
{
    SegmentMap map;
    build(map, "0:COMPLETE..300:START..600:WAIT..700:START..1000:COMPLETE..");
    map.releaseStarted();
    EXPECT_EQ(map.format(), "0:COMPLETE..300:WAIT..600:WAIT..700:WAIT..1000:COMPLETE..");
}

// START is read as WAIT, while STOP is kept. Blanks around a piece, repeated dots and a missing
// final separator are accepted, but a blank between colon and word is not. In "300x" the digits
// are used and the rest is ignored. Offsets may go up to 18446744073709551615, and one more is
// rejected as overflow.
TEST(SegmentMapTest, ParseReadsTheTextFormOrLeavesTheMapEmpty)
{
    struct Case { const char* text; bool ok; const char* formatted; };
    const Case cases[] = {
        {"0:COMPLETE..500:START..800:COMPLETE..", true, "0:COMPLETE..500:WAIT..800:COMPLETE.."},
        {"0:COMPLETE..300:STOP..1000:COMPLETE..", true, "0:COMPLETE..300:STOP..1000:COMPLETE.."},
        {" 0:COMPLETE .. 300:WAIT\t..1000:COMPLETE\n", true, "0:COMPLETE..300:WAIT..1000:COMPLETE.."},
        {"0:COMPLETE......300:WAIT..1000:COMPLETE", true, "0:COMPLETE..300:WAIT..1000:COMPLETE.."},
        {"0:WAIT..300x:COMPLETE..", true, "0:WAIT..300:COMPLETE.."},
        {"0:COMPLETE..4294967296:START..8589934592:COMPLETE..", true,
         "0:COMPLETE..4294967296:WAIT..8589934592:COMPLETE.."},
        {"0:WAIT..18446744073709551615:COMPLETE..", true, "0:WAIT..18446744073709551615:COMPLETE.."},
        // Bad pieces.
        {"0:COMPLETE..500:FAILED..800:COMPLETE..", false, ""},
        {"0:COMPLETE..500:DONE..800:COMPLETE..", false, ""},
        {"0:complete..", false, ""},
        {"0: COMPLETE..", false, ""},
        {"0COMPLETE..", false, ""},
        {":COMPLETE..", false, ""},
        {"-0:COMPLETE..", false, ""},
        {"0:WAIT..18446744073709551616:COMPLETE..", false, ""},
        {"0:WAIT..99999999999999999999999:COMPLETE..", false, ""},
        // Maps later operations could not rely on.
        {"", false, ""},
        {" .. .. ", false, ""},
        {"100:WAIT..1000:COMPLETE..", false, ""},
        {"0:COMPLETE..600:WAIT..300:COMPLETE..", false, ""},
        {"0:COMPLETE..300:WAIT..300:COMPLETE..", false, ""},
        {"0:COMPLETE..300:WAIT..", false, ""},
        {"....::..:", false, ""},
    };
    for (const auto& c : cases)
    {
        SegmentMap map;
        // Gives the map contents and a total beforehand: a failed parse has to drop the old runs,
        // yet the total must survive in both outcomes.
        map.init(1000);
        EXPECT_EQ(map.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(map.format(), c.formatted) << c.text;
        EXPECT_EQ(map.total(), 1000u) << c.text;
    }
}

TEST(SegmentMapTest, FormatAndParseRoundTrip)
{
    SegmentMap map;
    map.init(6442450944ULL);
    map.mark(0, 300, C);
    map.mark(5000000000ULL, 5000008192ULL, C);
    const std::string text = map.format();
    EXPECT_EQ(text, "0:COMPLETE..300:START..5000000000:COMPLETE..5000008192:START..6442450944:COMPLETE..");

    SegmentMap copy;
    ASSERT_TRUE(copy.parse(text));
    // The copy has no started runs left after parsing, so the original must release its own before
    // the two texts can match.
    copy.releaseStarted();
    map.releaseStarted();
    EXPECT_EQ(copy.format(), map.format());
}

TEST(SegmentMapTest, GarbageNeverYieldsAnUnsoundMap)
{
    const std::string alphabet = "0123456789:.. WAITSTARTCOMPLETESTOPFAILED\n\t-x";
    // A fixed seed repeats the same sequence of raw numbers on each run, so a failing text can be
    // produced again with the same standard library.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    int accepted = 0;
    for (int i = 0; i < 5000; ++i)
    {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        // Glue in well-formed pieces so that some texts are accepted.
        if (i % 3 == 0)
            text = "0:WAIT.." + text + "..99999:COMPLETE..";
        // A refused text must leave no nodes behind, and an accepted one must give a sound list.
        // With a length of 0 the glued text is "0:WAIT....99999:COMPLETE..", whose empty piece is
        // skipped, so it is accepted.
        SegmentMap map;
        const bool ok = map.parse(text);
        const auto nodes = map.nodes();
        if (ok)
        {
            ++accepted;
            EXPECT_TRUE(isSound(nodes)) << text;
        }
        else
        {
            EXPECT_TRUE(nodes.empty()) << text;
        }
    }
    // Without an accepted text the soundness check above would never have run.
    EXPECT_GT(accepted, 0);
}

TEST(SegmentMapTest, ConcurrentConnectionsFillTheWholeFile)
{
    constexpr std::uint64_t total = 1 << 20;
    constexpr std::uint64_t chunk = 1000;
    SegmentMap map;
    map.init(total);
    // init leaves one started run, which the workers would not take, since they accept only WAIT.
    map.releaseStarted();
    std::mutex takeLock; // stands for the job lock around next range + mark
    auto connection = [&] {
        for (;;)
        {
            SegmentMap::Range range;
            {
                std::lock_guard lock(takeLock);
                // nextRange prefers free runs, so any other state means that only runs claimed by
                // other workers are left, and this worker can stop.
                if (!map.nextRange(range) || range.state != W)
                    return;
                // Finding and claiming must happen under the same lock. Otherwise two workers
                // could be given the same free run.
                map.mark(range.start, range.end, S);
            }
            // Filling runs outside takeLock, so these calls meet those of other workers and test
            // the map's own locking. The last piece is cut to the range: a run from 1 to 65536
            // ends with the 535 bytes from 65001 on.
            for (auto at = range.start; at < range.end; at += chunk)
                ASSERT_TRUE(map.mark(at, std::min(at + chunk, range.end), C));
        }
    };
    // The first connection takes the first free run; free the rest in pieces
    // so that several connections share the work.
    for (std::uint64_t at = 0; at < total; at += 65536)
        map.mark(at, at + 1, S);
    // Each marked byte splits off a run of its own, and releasing does not merge them. The file of
    // 1048576 bytes thus starts as 32 free runs, alternately 1 and 65535 bytes long.
    map.releaseStarted();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(connection);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(map.format(), "0:COMPLETE..");
    EXPECT_EQ(map.available(), total);
}

} // namespace

// Present bytes that turned out wrong become free again, whatever the state
// of the runs they cover; nothing outside the map's total is touched.
TEST(SegmentMapTest, ForgetFreesPresentRunsToBeFetchedAgain)
{
    struct Case
    {
        const char* before;
        std::uint64_t start;
        std::uint64_t end;
        bool changed;
        const char* after;
    } cases[] = {
        {"0:COMPLETE..1000:COMPLETE..", 200, 400, true, "0:COMPLETE..200:WAIT..400:COMPLETE.."},
        {"0:COMPLETE..500:START..1000:COMPLETE..", 0, 500, true, "0:WAIT..500:START..1000:COMPLETE.."},
        {"0:WAIT..300:COMPLETE..600:WAIT..1000:COMPLETE..", 300, 600, true, "0:WAIT..1000:COMPLETE.."},
        {"0:COMPLETE..1000:COMPLETE..", 900, 1000, true, "0:COMPLETE..900:WAIT..1000:COMPLETE.."},
        {"0:COMPLETE..1000:COMPLETE..", 400, 400, false, "0:COMPLETE..1000:COMPLETE.."},
        {"0:COMPLETE..1000:COMPLETE..", 900, 1001, false, "0:COMPLETE..1000:COMPLETE.."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " forget " + std::to_string(c.start) + "-" + std::to_string(c.end));
        SegmentMap map;
        build(map, c.before);
        EXPECT_EQ(map.forget(c.start, c.end), c.changed);
        EXPECT_EQ(map.format(), c.after);
        EXPECT_TRUE(isSound(map.nodes()));
    }
    SegmentMap empty;
    EXPECT_FALSE(empty.forget(0, 10));
}
