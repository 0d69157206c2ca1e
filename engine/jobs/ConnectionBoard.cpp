#include "jobs/ConnectionBoard.h"

#include <algorithm>

namespace kembo::engine {

ConnectionBoard::Held::Held(ConnectionBoard& board, std::shared_ptr<Seat> seat)
    : _board(board)
    , _seat(std::move(seat))
{
}

ConnectionBoard::Held::~Held()
{
    _board.leave(_seat);
}

std::shared_ptr<ConnectionBoard::Seat> ConnectionBoard::take()
{
    auto seat = std::make_shared<Seat>();
    std::lock_guard lock(_mutex);
    _seats.push_back(seat);
    return seat;
}

void ConnectionBoard::leave(const std::shared_ptr<Seat>& seat)
{
    std::lock_guard lock(_mutex);
    std::erase(_seats, seat);
    std::erase(_reserved, seat);
}

std::shared_ptr<ConnectionBoard::Seat> ConnectionBoard::reserve(std::uint64_t target)
{
    auto seat = std::make_shared<Seat>();
    seat->target = target;
    std::lock_guard lock(_mutex);
    _seats.push_back(seat);
    _reserved.push_back(seat);
    return seat;
}

std::shared_ptr<ConnectionBoard::Seat> ConnectionBoard::takeReserved()
{
    std::lock_guard lock(_mutex);
    if (_reserved.empty())
        return nullptr;
    auto seat = _reserved.front();
    _reserved.erase(_reserved.begin());
    return seat;
}

std::vector<std::shared_ptr<ConnectionBoard::Seat>> ConnectionBoard::seats() const
{
    std::lock_guard lock(_mutex);
    return _seats;
}

std::size_t ConnectionBoard::size() const
{
    std::lock_guard lock(_mutex);
    return _seats.size();
}

} // namespace kembo::engine
