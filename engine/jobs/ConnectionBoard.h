#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kembo::engine {

/// Where each connection of a job is fetching, so that a wanted offset can
/// be given to the connection that would reach it last (or to none, when
/// one is about to reach it anyway). The segment map cannot tell: it merges
/// the ranges of all connections into runs.
///
/// A connection takes a seat for as long as it may fetch, and moves it with
/// every stored chunk. Threads: every member may be called from any thread;
/// a seat's fields are read without the board's lock. Nothing throws but
/// std::bad_alloc.
class ConnectionBoard
{
public:
    static constexpr std::uint64_t Idle = std::numeric_limits<std::uint64_t>::max();

    struct Seat
    {
        /// The next offset the connection stores; Idle between ranges.
        std::atomic<std::uint64_t> position{Idle};
        /// Its answer arrived and its bytes flow (only such a connection
        /// notices a redirect at once, with its next chunk).
        std::atomic<bool> receiving{false};
        /// A wanted offset the connection is to start at instead of going
        /// on: it gives back the rest of its range with its next chunk.
        /// Idle when none.
        std::atomic<std::uint64_t> target{Idle};
    };

    /// A seat held for a scope: left when the holder goes.
    class Held
    {
    public:
        Held(ConnectionBoard& board, std::shared_ptr<Seat> seat);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Seat& operator*() const { return *_seat; }

    private:
        ConnectionBoard& _board;
        std::shared_ptr<Seat> _seat;
    };

    std::shared_ptr<Seat> take();
    void leave(const std::shared_ptr<Seat>& seat);

    /// A seat taken ahead, with its target, for a connection about to
    /// start; the next `takeReserved` hands it over (or nothing when none
    /// waits).
    std::shared_ptr<Seat> reserve(std::uint64_t target);
    std::shared_ptr<Seat> takeReserved();

    std::vector<std::shared_ptr<Seat>> seats() const;
    std::size_t size() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<Seat>> _seats;
    std::vector<std::shared_ptr<Seat>> _reserved;
};

} // namespace kembo::engine
