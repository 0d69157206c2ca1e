#include "jobs/RangeScheduler.h"

#include "jobs/EngineSettings.h"
#include "jobs/JobProgress.h"
#include "jobs/RangePicker.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>

namespace kembo::engine {

namespace {

using Poco::Logger;

// The worker pool's bounds; the job's own thread is one more connection.
constexpr int PoolMinThreads = 2;
constexpr int PoolMaxThreads = 16;
constexpr int PoolIdleSeconds = 60;

} // namespace

RangeScheduler::RangeScheduler(JobProgress& progress, const EngineSettings& settings, const std::string& sourceUrl,
                               Fetch fetch)
    : _progress(progress)
    , _settings(settings)
    , _sourceUrl(sourceUrl)
    , _fetch(std::move(fetch))
{
}

RangeScheduler::~RangeScheduler()
{
    try
    {
        joinAll();
    }
    catch (...)
    {
        Logger::get("Job.starter").error("Unexpected error while range threads were joined");
    }
}

void RangeScheduler::endConnections()
{
    _connectionStop = true;
    _idleWake.notify_all();
}

void RangeScheduler::allowConnections(const std::atomic<bool>& stopRequest)
{
    _connectionStop = false;
    if (stopRequest)
        _connectionStop = true;
}

void RangeScheduler::openPass(std::uint64_t totalLength)
{
    Logger& log = Logger::get("Job.starter");
    const std::uint64_t byBuffer = totalLength / std::max<std::uint32_t>(_settings.bufferSize, 1);
    const std::uint64_t wanted = std::min<std::uint64_t>(byBuffer, _settings.maxThreadPerJob);
    // More range threads than the pool holds would fail the pass; cap instead.
    const std::uint64_t connections = std::clamp<std::uint64_t>(wanted, 1, PoolMaxThreads + 1);
    log.debug(std::to_string(connections) + " Thread(s) starting...");
    if (connections > 1 && !_pool)
        _pool = std::make_unique<Poco::ThreadPool>(PoolMinThreads, PoolMaxThreads, PoolIdleSeconds);
    _connectionTarget = connections;
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _passOpen = true;
    }
    for (std::uint64_t index = 1; index < connections; ++index)
        _pool->start(*this, std::to_string(index));
}

void RangeScheduler::closePass()
{
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _passOpen = false;
    }
    joinAll();
}

void RangeScheduler::joinAll()
{
    if (_pool)
        _pool->joinAll();
}

void RangeScheduler::run()
{
    try
    {
        {
            std::shared_ptr<Seat> reserved = _board.takeReserved();
            const ConnectionBoard::Held seat(_board, reserved ? std::move(reserved) : _board.take());
            rangeLoop(*seat);
        }
        _idleWake.notify_all();
    }
    catch (const std::exception& error)
    {
        Logger::get("#").error(error.what());
    }
    catch (...)
    {
        Logger::get("#").error("Unexpected error in a range connection of " + _sourceUrl);
    }
}

void RangeScheduler::rangeLoop(Seat& seat)
{
    SegmentMap::Range range;
    while (nextRange(seat, range) && _fetch(seat, range.start, range.end))
    {
    }
}

// After its own ranges the job's thread stays with the pass while range
// connections run: a wanted offset may need a connection then. The pass
// ends (no more range threads start) only when no other connection is left.
void RangeScheduler::keepConnectionsForPass(Seat& seat)
{
    for (;;)
    {
        rangeLoop(seat);
        {
            Poco::FastMutex::ScopedLock lock(_progress.lock());
            if (_connectionStop || _board.size() <= 1)
            {
                _passOpen = false;
                return;
            }
            _idleSeat = &seat;
        }
        {
            // Bounded: a wake between the look above and this wait is caught
            // by the next look.
            std::unique_lock lock(_idleMutex);
            _idleWake.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return seat.target != ConnectionBoard::Idle || _connectionStop || _board.size() <= 1;
            });
        }
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _idleSeat = nullptr;
    }
}

bool RangeScheduler::nextRange(Seat& seat, SegmentMap::Range& range)
{
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    if (_connectionStop || _progress.allBytesPresent())
    {
        seat.position = ConnectionBoard::Idle;
        return false;
    }
    return RangePicker(_progress.segments(), _board, _wants)
        .next(seat, std::max<std::uint32_t>(_settings.bufferSize, 1), range);
}

std::uint64_t RangeScheduler::wantOffset(std::uint64_t offset, bool local)
{
    const std::uint64_t id = _wants.add(offset, local);
    arrangeForWants();
    return id;
}

void RangeScheduler::moveWant(std::uint64_t id, std::uint64_t offset)
{
    _wants.move(id, offset);
    arrangeForWants();
}

void RangeScheduler::dropWant(std::uint64_t id)
{
    _wants.remove(id);
}

// A waiting reader's offset that no connection reaches soon gets one: the
// job's own thread when it waits for work, a new range thread when the pass
// runs fewer than its connections, else the connection that would reach it
// last.
void RangeScheduler::arrangeForWants()
{
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    if (!_progress.isMultiple() || !_passOpen || _connectionStop || !_pool)
        return;
    const bool spare = _idleSeat != nullptr || _board.size() < _connectionTarget;
    const RangePicker::Plan plan = RangePicker(_progress.segments(), _board, _wants).plan(spare);
    if (plan.kind == RangePicker::Plan::Kind::Redirect)
    {
        plan.seat->target = plan.offset;
        return;
    }
    if (plan.kind != RangePicker::Plan::Kind::NewConnection)
        return;
    if (_idleSeat != nullptr)
    {
        _idleSeat->target = plan.offset;
        _idleSeat = nullptr;
        _idleWake.notify_all();
        return;
    }
    const std::shared_ptr<Seat> seat = _board.reserve(plan.offset);
    try
    {
        _pool->start(*this, "wanted");
    }
    catch (const Poco::Exception& error)
    {
        _board.leave(seat);
        Logger::get("Job.starter").error(error.displayText());
    }
}

// A redirected connection gives back what is left of its range up to the
// next connection ahead of it, and goes on at its wanted offset.
void RangeScheduler::giveBack(std::uint64_t start, const Seat& seat)
{
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    std::uint64_t limit = ConnectionBoard::Idle;
    for (const auto& other : _board.seats())
    {
        const std::uint64_t position = other->position;
        if (other.get() != &seat && position > start && position < limit)
            limit = position;
    }
    _progress.segments().giveBack(start, limit);
}

} // namespace kembo::engine
