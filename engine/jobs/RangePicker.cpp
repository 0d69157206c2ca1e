#include "jobs/RangePicker.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kembo::engine {

namespace {

constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

} // namespace

RangePicker::RangePicker(SegmentMap& segments, ConnectionBoard& board, const WantedOffsets& wants)
    : _segments(segments)
    , _board(board)
    , _wants(wants)
{
}

bool RangePicker::next(ConnectionBoard::Seat& seat, std::uint64_t bufferSize, SegmentMap::Range& range)
{
    seat.target = ConnectionBoard::Idle;
    if (!nextWanted(seat, range) && !nextInOrder(bufferSize, range))
    {
        seat.position = ConnectionBoard::Idle;
        return false;
    }
    _segments.mark(range.start, range.end, JobStatus::START);
    seat.position = range.start;
    return true;
}

bool RangePicker::missing(std::uint64_t offset) const
{
    return offset < _segments.total() && !_segments.isPresent(offset);
}

bool RangePicker::nextWanted(ConnectionBoard::Seat& seat, SegmentMap::Range& range)
{
    for (const auto& want : _wants.inOrder())
    {
        SegmentMap::Range run;
        if (!missing(want.offset) || attended(want.offset, &seat) || !_segments.runAt(want.offset, run))
            continue;
        range = SegmentMap::Range{want.offset, run.end, run.state};
        return true;
    }
    return false;
}

bool RangePicker::nextInOrder(std::uint64_t bufferSize, SegmentMap::Range& range)
{
    SegmentMap::Range next;
    if (!_segments.nextRange(next))
        return false;
    if (next.state == JobStatus::START)
    {
        const std::uint64_t length = next.end - next.start;
        if (length >= 16 * bufferSize)
            next.start += 8 * bufferSize;
        else if (length < 2 * bufferSize)
            return false;
        else
            next.start += length / 2;
    }
    range = next;
    return true;
}

bool RangePicker::reachesSoon(const ConnectionBoard::Seat& seat, std::uint64_t offset) const
{
    if (seat.target == offset)
        return true;
    return distanceTo(seat, offset) <= ReachSoonBytes;
}

// Bytes the seat's connection stores before it stores `offset`; Never when
// it stops before (present bytes lie between) or is past it.
std::uint64_t RangePicker::distanceTo(const ConnectionBoard::Seat& seat, std::uint64_t offset) const
{
    const std::uint64_t position = seat.position;
    if (position == ConnectionBoard::Idle || position > offset || _segments.missingFrom(offset) > position)
        return Never;
    return offset - position;
}

bool RangePicker::attended(std::uint64_t offset, const ConnectionBoard::Seat* self) const
{
    const auto seats = _board.seats();
    return std::any_of(seats.begin(), seats.end(),
                       [&](const auto& seat) { return seat.get() != self && reachesSoon(*seat, offset); });
}

RangePicker::Plan RangePicker::plan(bool spare) const
{
    const auto seats = _board.seats();
    // Seats that serve a more urgent offset are never taken from it.
    std::vector<const ConnectionBoard::Seat*> serving;
    for (const auto& want : _wants.inOrder())
    {
        if (!missing(want.offset))
            continue;
        const auto server = std::find_if(seats.begin(), seats.end(),
                                          [&](const auto& seat) { return reachesSoon(*seat, want.offset); });
        if (server != seats.end())
        {
            serving.push_back(server->get());
            continue;
        }
        if (spare)
            return Plan{Plan::Kind::NewConnection, want.offset, nullptr};
        std::shared_ptr<ConnectionBoard::Seat> last;
        std::uint64_t farthest = 0;
        for (const auto& seat : seats)
        {
            if (!seat->receiving || seat->target != ConnectionBoard::Idle ||
                std::find(serving.begin(), serving.end(), seat.get()) != serving.end())
                continue;
            const std::uint64_t distance = distanceTo(*seat, want.offset);
            if (!last || distance > farthest)
            {
                last = seat;
                farthest = distance;
            }
        }
        if (last)
            return Plan{Plan::Kind::Redirect, want.offset, last};
        return Plan{};
    }
    return Plan{};
}

} // namespace kembo::engine
