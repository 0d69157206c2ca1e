#pragma once

#include "jobs/ConnectionBoard.h"
#include "jobs/SegmentMap.h"
#include "jobs/WantedOffsets.h"

#include <cstdint>
#include <memory>

namespace kembo::engine {

/// Chooses the range a connection of a job fetches next, and what a job does
/// for the offsets its waiting readers want.
///
/// Normal order: the first WAIT run of the segment map, else a part of the
/// first START run (from 8 buffers in when the run is at least 16 buffers
/// long, from its middle when it is at least 2, none below that).
///
/// A wanted offset that is not present and that no connection reaches soon
/// (within `ReachSoonBytes` of its position, with nothing present between)
/// comes first: the range from it to the end of its run, whether that run
/// is free or being fetched from below (the connection below then stops
/// where the new one stored its first bytes). When no connection is free to
/// take it, `plan` names the one to redirect: the one that would reach the
/// offset last, never one that serves a more urgent offset.
///
/// Threads: used under the job lock; the map, board and wants have locks of
/// their own. Nothing throws but std::bad_alloc.
class RangePicker
{
public:
    /// About 60 ms of a 4 MiB/s connection: less than a new connection costs.
    static constexpr std::uint64_t ReachSoonBytes = 256 * 1024;

    RangePicker(SegmentMap& segments, ConnectionBoard& board, const WantedOffsets& wants);

    /// The range the connection of `seat` fetches next, marked START; false
    /// when there is none. The seat's position becomes the range's start.
    bool next(ConnectionBoard::Seat& seat, std::uint64_t bufferSize, SegmentMap::Range& range);

    struct Plan
    {
        enum class Kind
        {
            Nothing,       ///< every wanted offset is present or reached soon
            NewConnection, ///< start a connection for `offset`
            Redirect       ///< `seat` is to start at `offset` instead
        };
        Kind kind = Kind::Nothing;
        std::uint64_t offset = 0;
        std::shared_ptr<ConnectionBoard::Seat> seat;
    };

    /// What to do for the most urgent wanted offset nobody reaches soon;
    /// `spare`: the job may start one more connection.
    Plan plan(bool spare) const;

private:
    bool reachesSoon(const ConnectionBoard::Seat& seat, std::uint64_t offset) const;
    bool attended(std::uint64_t offset, const ConnectionBoard::Seat* self) const;
    std::uint64_t distanceTo(const ConnectionBoard::Seat& seat, std::uint64_t offset) const;
    bool nextWanted(ConnectionBoard::Seat& seat, SegmentMap::Range& range);
    bool nextInOrder(std::uint64_t bufferSize, SegmentMap::Range& range);
    bool missing(std::uint64_t offset) const;

    SegmentMap& _segments;
    ConnectionBoard& _board;
    const WantedOffsets& _wants;
};

} // namespace kembo::engine
