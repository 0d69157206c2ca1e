#pragma once

#include "jobs/JobStatus.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kembo::engine {

/// Run-length record of which byte ranges of a job's file are present
/// (COMPLETE), being fetched (START) or free (WAIT). A node starts a run that
/// extends to the next node's offset; the last run extends without end.
///
/// Every operation takes the map's own lock for its whole duration and calls
/// nothing outside the map while holding it, so any thread may call any
/// operation. Nothing throws except std::bad_alloc.
class SegmentMap
{
public:
    struct Node
    {
        std::uint64_t offset;
        JobStatus state;
    };

    struct Range
    {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        JobStatus state = JobStatus::WAIT;
    };

    /// (0, START), (total, COMPLETE); map total := total.
    void init(std::uint64_t total);

    /// Removes every node; the map total is left alone.
    void clear();

    /// Bytes present without a gap from offset 0 (the map total when fewer
    /// than two nodes exist).
    std::uint64_t available() const;

    /// The first WAIT run, else the first START run; false when neither exists.
    bool nextRange(Range& range) const;

    /// Assigns [start, end) to `state` (WAIT gives back the whole START run that
    /// contains start); false and no change when the range lies inside one
    /// COMPLETE run, or when the map is empty.
    bool mark(std::uint64_t start, std::uint64_t end, JobStatus state);

    /// Makes [start, end) WAIT whatever its state: present bytes that turned
    /// out wrong are fetched again. False and no change when the map is
    /// empty or the range is empty or reaches beyond the map total.
    bool forget(std::uint64_t start, std::uint64_t end);

    /// The run containing `offset` is COMPLETE.
    bool isPresent(std::uint64_t offset) const;

    /// The end of the bytes present from `offset` on, without a gap (at most
    /// the map total); `offset` itself when its byte is not present.
    std::uint64_t presentEnd(std::uint64_t offset) const;

    /// The start of the missing (WAIT or START) bytes that hold `offset`
    /// without a gap; `offset` itself when its byte is present.
    std::uint64_t missingFrom(std::uint64_t offset) const;

    /// The run containing `offset`; false when the map is empty.
    bool runAt(std::uint64_t offset, Range& range) const;

    /// Makes [start, limit) WAIT when start lies in a START run, up to that
    /// run's end at most: a connection gives back the rest of its range and
    /// nothing of what lies beyond it. False when start is not in a START run.
    bool giveBack(std::uint64_t start, std::uint64_t limit);

    /// Turns every START run into WAIT (ranges left over from an earlier run).
    void releaseStarted();

    /// "0:COMPLETE..300:START..1000:COMPLETE.."
    std::string format() const;

    /// Replaces the nodes by the text form's content (START read as WAIT,
    /// pieces kept in their order, nothing merged). The map is left empty and
    /// the result is false on an invalid piece (no offset before ':', an offset
    /// beyond 64 bits, a word other than WAIT, START, STOP or COMPLETE) and
    /// when the pieces do not form a map the other operations can rely on:
    /// none at all, a first offset other than 0, offsets that do not strictly
    /// increase, or a last (endless) run that is not COMPLETE.
    bool parse(const std::string& text);

    std::uint64_t total() const;
    void setTotal(std::uint64_t total);

    /// A copy of the nodes, for tests and diagnostics.
    std::vector<Node> nodes() const;

private:
    mutable std::mutex _mutex;
    std::vector<Node> _nodes;
    std::uint64_t _total = 0;
};

} // namespace kembo::engine
