// The segment map's text form comes from state files on disk. Input: the map
// text on the first line; the bytes after it drive a series of map operations
// whose outcome is checked against the map's contract.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "jobs/SegmentMap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

using kembo::engine::JobStatus;
using kembo::engine::SegmentMap;
using kembo::fuzz::require;
using Nodes = std::vector<SegmentMap::Node>;

namespace {

constexpr std::uint64_t MaxOffset = std::numeric_limits<std::uint64_t>::max();

// Compares offset and state node by node. Both end iterators are passed, so lists of different
// lengths are unequal instead of being read past the shorter one's end.
bool same(const Nodes& a, const Nodes& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.offset == y.offset && x.state == y.state; });
}

// The state of the run holding `offset`; nothing for an empty map.
std::optional<JobStatus> stateAt(const Nodes& nodes, std::uint64_t offset)
{
    // Relies on ascending offsets: the last node at or before `offset` decides. With runs at 0
    // (WAIT) and 100 (COMPLETE), offset 99 gives WAIT and 100 gives COMPLETE.
    std::optional<JobStatus> state;
    for (const auto& node : nodes)
    {
        if (node.offset > offset)
            break;
        state = node.state;
    }
    return state;
}

bool isMerged(const Nodes& nodes)
{
    return std::adjacent_find(nodes.begin(), nodes.end(),
                              [](const auto& a, const auto& b) { return a.state == b.state; })
        == nodes.end();
}

// What every operation may rely on: the first run at 0, strictly increasing
// offsets, a present last run.
void requireSound(const Nodes& nodes)
{
    // Has to come first, because `front` and `back` may not be called on an empty vector.
    require(!nodes.empty(), "a map in use has nodes");
    require(nodes.front().offset == 0, "the first run starts at 0");
    require(nodes.back().state == JobStatus::COMPLETE, "the endless last run is present");
    for (std::size_t i = 1; i < nodes.size(); ++i)
        require(nodes[i - 1].offset < nodes[i].offset, "offsets strictly increase");
}

// Offsets worth asking about: every boundary and the bytes either side.
std::set<std::uint64_t> probesAround(const Nodes& before, const Nodes& after, std::uint64_t start, std::uint64_t end)
{
    // States change only at node offsets and at the marked range's ends, so these probes cover
    // every stretch between them. An offset of 0 minus one wraps to MaxOffset, which is in the set
    // already.
    std::set<std::uint64_t> probes{0, MaxOffset};
    for (std::uint64_t offset : {start, end})
    {
        probes.insert(offset);
        probes.insert(offset - 1);
    }
    for (const Nodes* nodes : {&before, &after})
    {
        for (const auto& node : *nodes)
        {
            probes.insert(node.offset);
            probes.insert(node.offset - 1);
        }
    }
    return probes;
}

// Bytes present without a gap from 0 (the largest offset when every run is present).
std::uint64_t presentPrefix(const Nodes& nodes)
{
    // Neighbouring COMPLETE runs are walked through as one: present runs at 0 and 100 followed by
    // a free one at 200 give 200. A first run that is not present gives 0.
    for (const auto& node : nodes)
    {
        if (node.state != JobStatus::COMPLETE)
            return node.offset;
    }
    return MaxOffset;
}

void checkQueries(const SegmentMap& map)
{
    const Nodes nodes = map.nodes();
    const std::uint64_t available = map.available();
    if (nodes.size() < 2)
    {
        require(available == map.total(), "a map of fewer than two nodes reports the total as available");
    }
    else
    {
        // Merged runs give the first run exactly; runs a text left unmerged may give less.
        const std::uint64_t prefix = presentPrefix(nodes);
        require(available <= prefix, "available bytes are present without a gap");
        if (isMerged(nodes))
            require(available == prefix, "available covers the whole first present run");
    }

    std::optional<SegmentMap::Range> expected;
    // The outer loop goes over the states, so a free run anywhere wins over a started run before
    // it. The last node is left out, as no following node gives it an end.
    for (JobStatus wanted : {JobStatus::WAIT, JobStatus::START})
    {
        for (std::size_t i = 0; !expected && i + 1 < nodes.size(); ++i)
        {
            if (nodes[i].state == wanted)
                expected = SegmentMap::Range{nodes[i].offset, nodes[i + 1].offset, wanted};
        }
    }
    SegmentMap::Range range;
    const bool found = map.nextRange(range);
    require(found == expected.has_value(), "nextRange finds a range exactly when a free or started run exists");
    if (found)
    {
        require(range.start < range.end, "a range handed out is not empty");
        require(range.start == expected->start && range.end == expected->end && range.state == expected->state,
                "nextRange gives the first free run, else the first started run");
    }
}

// Needs a map that has nodes. Started runs are expected back as free ones, so the text itself is
// compared only when no run was started.
void checkRoundTrip(const SegmentMap& map)
{
    const std::string text = map.format();
    Nodes expected = map.nodes();
    for (auto& node : expected)
    {
        if (node.state == JobStatus::START)
            node.state = JobStatus::WAIT;
    }
    SegmentMap again;
    require(again.parse(text), "the text a sound map formats parses");
    require(same(again.nodes(), expected), "parse(format()) keeps the runs, started ones read as free");
    if (same(expected, map.nodes()))
        require(again.format() == text, "format(parse(text)) gives the text back");
}

// Picks either a raw 64-bit offset or one within two bytes of an existing boundary, which raw
// values would seldom hit. Offset 0 minus 2 wraps to a huge value, and `mark` has to cope with
// that as well. The empty test comes first because `nodes.size() - 1` would wrap.
std::uint64_t pickOffset(FuzzedDataProvider& provider, const Nodes& nodes)
{
    if (nodes.empty() || provider.ConsumeBool())
        return provider.ConsumeIntegral<std::uint64_t>();
    const auto& node = nodes[provider.ConsumeIntegralInRange<std::size_t>(0, nodes.size() - 1)];
    return node.offset + static_cast<std::uint64_t>(provider.ConsumeIntegralInRange<std::int64_t>(-2, 2));
}

// Works out from the runs before the call what `mark` has to answer and leave behind, then
// compares. The cases are ordered: refusal first, then WAIT, then the empty range, and only then a
// real change.
void checkMark(SegmentMap& map, std::uint64_t start, std::uint64_t end, JobStatus state)
{
    const Nodes before = map.nodes();
    const bool marked = map.mark(start, end, state);
    const Nodes after = map.nodes();

    // Finds the first run that begins after `start`, so the one before it holds `start`. With a
    // present run from 100 to 200, start 150 is refused up to end 200 and accepted from end 201.
    // An empty range starting in a present run is refused too.
    const auto run = std::upper_bound(before.begin(), before.end(), start,
                                      [](std::uint64_t offset, const auto& node) { return offset < node.offset; });
    const bool insidePresentRun = run != before.begin() && std::prev(run)->state == JobStatus::COMPLETE
        && (run == before.end() || run->offset >= end);
    if (before.empty() || insidePresentRun)
    {
        require(!marked && same(after, before), "a range inside one present run (or an empty map) is refused unchanged");
        return;
    }
    require(marked, "a range that is not wholly present is accepted");
    requireSound(after);
    if (state == JobStatus::WAIT)
    {
        Nodes expected = before;
        // Stepping back is valid here: the empty map has returned already, and the first run
        // begins at 0, never after `start`. The end plays no part, so WAIT is handled before the
        // empty-range case. Neighbours that become alike stay separate nodes.
        auto& holder = expected[static_cast<std::size_t>(std::prev(run) - before.begin())];
        if (holder.state == JobStatus::START)
            holder.state = JobStatus::WAIT;
        require(same(after, expected), "WAIT gives back exactly the started run that holds start");
        return;
    }
    // Stands before the merge check, because an unchanged map may still hold unmerged runs left by
    // a parsed text, by WAIT or by `releaseStarted`.
    if (start >= end)
    {
        require(same(after, before), "an empty range changes nothing");
        return;
    }
    require(isMerged(after), "marking leaves no two neighbouring runs in one state");
    // `end` is exclusive and at most MaxOffset, so MaxOffset itself keeps its state and the last
    // run stays present whatever is marked.
    for (std::uint64_t probe : probesAround(before, after, start, end))
    {
        const bool inside = probe >= start && probe < end;
        require(stateAt(after, probe) == (inside ? std::optional(state) : stateAt(before, probe)),
                "marking changes [start, end) and nothing else");
    }
}

// Applies the operations to one map in sequence, so each starts from the runs the earlier ones
// left. Each round takes at least the byte that picks the operation, which ends the loop.
void runOperations(SegmentMap& map, FuzzedDataProvider& provider)
{
    static constexpr JobStatus RangeStates[] = {JobStatus::WAIT, JobStatus::START, JobStatus::COMPLETE};
    while (provider.remaining_bytes() > 0)
    {
        switch (provider.ConsumeIntegralInRange(0, 3))
        {
        case 0:
        {
            const Nodes nodes = map.nodes();
            // Drawn in separate statements, since the evaluation order of function arguments is
            // unspecified and the same input must replay the same marks.
            const std::uint64_t start = pickOffset(provider, nodes);
            const std::uint64_t end = pickOffset(provider, nodes);
            checkMark(map, start, end, provider.PickValueInArray(RangeStates));
            break;
        }
        case 1:
        {
            Nodes expected = map.nodes();
            for (auto& node : expected)
            {
                if (node.state == JobStatus::START)
                    node.state = JobStatus::WAIT;
            }
            map.releaseStarted();
            // The comparison is node by node, so runs that become alike must not be merged: WAIT
            // at 0 and START at 100 become two WAIT runs.
            require(same(map.nodes(), expected), "releaseStarted only turns started runs free");
            break;
        }
        case 2:
        {
            // The shift spreads totals over all magnitudes; a shift of 63 leaves only 0 or 1.
            const auto total = provider.ConsumeIntegral<std::uint64_t>() >> provider.ConsumeIntegralInRange(0, 63);
            map.init(total);
            require(map.total() == total, "init sets the total");
            // With a total of 0 both expected nodes would sit at offset 0 and break the strict
            // order, so only the total is checked then.
            if (total > 0)
                require(same(map.nodes(), Nodes{{0, JobStatus::START}, {total, JobStatus::COMPLETE}}),
                        "init starts the whole file");
            break;
        }
        default:
            if (!map.nodes().empty())
                checkRoundTrip(map);
            break;
        }
        if (!map.nodes().empty())
        {
            requireSound(map.nodes());
            checkQueries(map);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kembo::fuzz::FuzzInput input(data, size);
    const std::string text = input.line();

    SegmentMap map;
    // Set before parsing, so that the refused case below has a known total to compare `available`
    // with.
    map.setTotal(1000);
    if (!map.parse(text))
    {
        require(map.nodes().empty(), "a refused text leaves the map empty");
        require(map.available() == map.total(), "an empty map reports the total as available");
        SegmentMap::Range range;
        require(!map.nextRange(range), "an empty map has no range to fetch");
        require(!map.mark(0, 10, JobStatus::START), "an empty map refuses marks");
        return 0;
    }
    // An accepted text must give a sound map at once, since the queries, the round trip and the
    // operations all build on that.
    const Nodes nodes = map.nodes();
    requireSound(nodes);
    for (const auto& node : nodes)
        require(node.state != JobStatus::START && node.state != JobStatus::FAILED, "parsed runs are free, stopped or present");
    checkQueries(map);
    checkRoundTrip(map);

    // The provider reads the fuzzer's own bytes, which outlive this call's use of them. Input
    // without a line feed leaves nothing here, and no operation runs.
    FuzzedDataProvider provider(reinterpret_cast<const std::uint8_t*>(input.rest().data()), input.rest().size());
    runOperations(map, provider);
    return 0;
}
