/*
 * Table-driven checks of which range a connection is given next, and of when a wanted offset leads
 * to a new or a redirected connection. Each row describes a map, the seats of running connections
 * and the wanted offsets, in KiB; Lab turns them into the three objects that a RangePicker is
 * built from. The next() tests take one more seat for the asking connection and check the returned
 * range, that seat's position and the changed map. The plan() tests check only the plan that comes
 * back.
 */
#include "jobs/RangePicker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using kembo::engine::ConnectionBoard;
using kembo::engine::JobStatus;
using kembo::engine::RangePicker;
using kembo::engine::SegmentMap;
using kembo::engine::WantedOffsets;

namespace {

constexpr std::uint64_t K = 1024;
constexpr std::uint64_t Buffer = 8 * K;
constexpr std::uint64_t None = ConnectionBoard::Idle;

// "0:S 3000:C 4096:C": offsets in KiB, W(AIT), S(TART), C(OMPLETE); the last
// offset is the file's length.
void build(SegmentMap& map, const std::string& text)
{
    std::istringstream pieces(text);
    std::string piece;
    std::vector<SegmentMap::Node> nodes;
    while (pieces >> piece)
    {
        const char word = piece.back();
        const JobStatus state = word == 'C' ? JobStatus::COMPLETE : word == 'S' ? JobStatus::START : JobStatus::WAIT;
        // stoull stops at the colon, so "3000:C" gives 3000, stored as 3072000 bytes.
        nodes.push_back({std::stoull(piece) * K, state});
    }
    // init makes a single START run up to the last offset. The text therefore needs at least one
    // piece, and the state letter of the last piece is never applied.
    map.init(nodes.back().offset);
    // Runs meant to be WAIT become COMPLETE first, because forget works on present bytes. In "0:S
    // 2000:W 3000:S 4096:C" the stretch from 2000 to 3000 goes from START to COMPLETE here and to
    // WAIT in the next loop.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        map.mark(nodes[i].offset, nodes[i + 1].offset, nodes[i].state == JobStatus::WAIT ? JobStatus::COMPLETE : nodes[i].state);
    // WAIT cannot be assigned by mark; present bytes that turned out wrong
    // are the one way back to WAIT.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        if (nodes[i].state == JobStatus::WAIT)
            map.forget(nodes[i].offset, nodes[i + 1].offset);
    }
}

struct SeatCase
{
    std::uint64_t positionK;
    bool receiving;
    std::uint64_t targetK = None;
};

struct WantCase
{
    std::uint64_t offsetK;
    bool local;
};

// The seats stay in the order of the table rows, so a PlanCase can name the expected seat by its
// index.
struct Lab
{
    SegmentMap map;
    ConnectionBoard board;
    WantedOffsets wants;
    std::vector<std::shared_ptr<ConnectionBoard::Seat>> seats;

    Lab(const std::string& text, const std::vector<SeatCase>& seatCases, const std::vector<WantCase>& wantCases)
    {
        build(map, text);
        for (const auto& c : seatCases)
        {
            auto seat = board.take();
            // The idle marker is passed on as it is; scaling it by K like a real offset could turn
            // it into another value.
            seat->position = c.positionK == None ? None : c.positionK * K;
            seat->receiving = c.receiving;
            seat->target = c.targetK == None ? None : c.targetK * K;
            seats.push_back(seat);
        }
        for (const auto& c : wantCases)
            wants.add(c.offsetK * K, c.local);
    }
};

struct NextCase
{
    const char* name;
    const char* map;
    std::vector<SeatCase> others; ///< the asking connection's seat is apart
    std::vector<WantCase> wants;
    bool found;
    std::uint64_t startK;
    std::uint64_t endK;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case by its name in
// messages.
void PrintTo(const NextCase& c, std::ostream* out)
{
    *out << c.name;
}

class RangePickerNextTest : public ::testing::TestWithParam<NextCase>
{
};

// Distance decides what is reached soon: a connection at 2900 keeps others away from a wanted
// 3000, while one at 0 does not cover a wanted 1000. Present bytes in between break the reach, as
// in the row with 2950 to 3000 present, and a seat whose target is the offset covers it from any
// distance shown here.
TEST_P(RangePickerNextTest, TakesTheWantedOffsetNobodyReachesSoonElseTheNormalOrder)
{
    const NextCase& c = GetParam();
    Lab lab(c.map, c.others, c.wants);
    // Taken after Lab has filled the board, so the asking seat is on the same board but not in
    // lab.seats.
    const ConnectionBoard::Held self(lab.board, lab.board.take());
    SegmentMap::Range range;
    ASSERT_EQ(RangePicker(lab.map, lab.board, lab.wants).next(*self, Buffer, range), c.found);
    if (!c.found)
    {
        // Finding nothing must leave the asking seat without a position.
        EXPECT_EQ((*self).position, None);
        return;
    }
    EXPECT_EQ(range.start, c.startK * K);
    EXPECT_EQ(range.end, c.endK * K);
    EXPECT_EQ((*self).position, c.startK * K);
    SegmentMap::Range taken;
    // next() has to claim the range in the map as well. The claimed run may end later than the
    // range, since neighbouring START runs merge: taking 2500 to 3000 in front of a START run up
    // to 4096 leaves one run ending at 4096.
    ASSERT_TRUE(lab.map.runAt(range.start, taken));
    EXPECT_EQ(taken.state, JobStatus::START);
    EXPECT_GE(taken.end, range.end);
}

// 64 KiB = 8 buffers: where the normal rule splits a long START run.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangePickerNextTest,
    ::testing::Values(
        NextCase{"NoWantSplitsTheFirstStartRun", "0:S 4096:C", {{0, true}}, {}, true, 64, 4096},
        NextCase{"NoWantTakesTheFirstWaitRun", "0:S 1000:W 2000:S 4096:C", {{0, true}}, {}, true, 1000, 2000},
        NextCase{"NoWantNothingLeftToSplit", "0:C 4000:S 4008:C 4096:C", {{4000, true}}, {}, false, 0, 0},
        NextCase{"WantInAStartRunFarAhead", "0:S 4096:C", {{0, true}}, {{3000, true}}, true, 3000, 4096},
        NextCase{"WantInAWaitRun", "0:S 2000:W 3000:S 4096:C", {{0, true}}, {{2500, true}}, true, 2500, 3000},
        NextCase{"WantReachedSoonByAConnection", "0:S 4096:C", {{2900, true}}, {{3000, true}}, true, 64, 4096},
        NextCase{"WantBehindPresentBytesOfTheNearConnection", "0:S 2950:C 3000:S 4096:C", {{2900, true}},
                 {{3000, true}}, true, 3000, 4096},
        NextCase{"WantAConnectionIsRedirectedTo", "0:S 4096:C", {{0, true, 3000}}, {{3000, true}}, true, 64, 4096},
        NextCase{"WantAlreadyPresent", "0:S 3000:C 3100:S 4096:C", {{0, true}}, {{3050, true}}, true, 64, 3000},
        NextCase{"WantBeyondTheEnd", "0:S 4096:C", {{0, true}}, {{5000, true}}, true, 64, 4096},
        NextCase{"LocalPlayerBeforeTheNetwork", "0:S 4096:C", {{0, true}}, {{1000, false}, {3000, true}}, true, 3000,
                 4096},
        NextCase{"LowestOffsetAmongEquals", "0:S 4096:C", {{0, true}}, {{3000, false}, {1000, false}}, true, 1000,
                 4096},
        NextCase{"NextWantWhenTheFirstIsReached", "0:S 4096:C", {{0, true}, {980, true}},
                 {{1000, true}, {3000, true}}, true, 3000, 4096}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

struct PlanCase
{
    const char* name;
    const char* map;
    std::vector<SeatCase> seats;
    std::vector<WantCase> wants;
    bool spare;
    RangePicker::Plan::Kind kind;
    // Compared only when the plan is not Nothing.
    std::uint64_t offsetK;
    int seat; ///< index of the redirected seat, -1 for none
};

void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

class RangePickerPlanTest : public ::testing::TestWithParam<PlanCase>
{
};

// Redirecting takes a receiving seat that is farthest from the offset, and one already past it
// counts as farther than any behind it: for 3000, a seat at 3500 is taken before one at 0. A seat
// at 900 that serves a more urgent 1000 is passed over for one at 2000, although it is farther
// away.
TEST_P(RangePickerPlanTest, StartsASpareConnectionOrRedirectsTheOneThatWouldReachTheOffsetLast)
{
    const PlanCase& c = GetParam();
    Lab lab(c.map, c.seats, c.wants);
    const RangePicker::Plan plan = RangePicker(lab.map, lab.board, lab.wants).plan(c.spare);
    ASSERT_EQ(plan.kind, c.kind);
    if (plan.kind != RangePicker::Plan::Kind::Nothing)
        EXPECT_EQ(plan.offset, c.offsetK * K);
    if (c.seat < 0)
        EXPECT_EQ(plan.seat, nullptr);
    else
        EXPECT_EQ(plan.seat, lab.seats.at(static_cast<std::size_t>(c.seat)));
}

using Kind = RangePicker::Plan::Kind;

// The name of each row becomes part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangePickerPlanTest,
    ::testing::Values(
        PlanCase{"NobodyWaits", "0:S 4096:C", {{0, true}}, {}, false, Kind::Nothing, 0, -1},
        PlanCase{"SpareConnection", "0:S 4096:C", {{0, true}}, {{3000, true}}, true, Kind::NewConnection, 3000, -1},
        PlanCase{"FarthestBehind", "0:S 4096:C", {{500, true}, {0, true}}, {{3000, true}}, false, Kind::Redirect, 3000, 1},
        PlanCase{"PastTheOffsetNeverReachesIt", "0:S 4096:C", {{0, true}, {3500, true}}, {{3000, true}}, false,
                 Kind::Redirect, 3000, 1},
        PlanCase{"OnlyReceivingConnections", "0:S 4096:C", {{0, false}, {500, true}}, {{3000, true}}, false,
                 Kind::Redirect, 3000, 1},
        PlanCase{"NeverTheOneServingAMoreUrgentOffset", "0:S 4096:C", {{900, true}, {2000, true}},
                 {{1000, true}, {3000, false}}, false, Kind::Redirect, 3000, 1},
        PlanCase{"ReachedSoonAlready", "0:S 4096:C", {{0, true}, {2990, true}}, {{3000, true}}, false, Kind::Nothing, 0,
                 -1},
        PlanCase{"PresentAlready", "0:S 3000:C 3100:S 4096:C", {{0, true}}, {{3050, true}}, true, Kind::Nothing, 0, -1},
        PlanCase{"NoConnectionToTake", "0:S 4096:C", {{0, false}}, {{3000, true}}, false, Kind::Nothing, 0, -1}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

} // namespace
