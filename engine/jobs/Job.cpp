#include "jobs/Job.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/FirstConnection.h"
#include "jobs/HolderChecks.h"
#include "jobs/JobNotification.h"
#include "jobs/JobRecovery.h"
#include "jobs/RangeConnection.h"
#include "jobs/RangePicker.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <sstream>

namespace kembo::engine {

namespace {

using Poco::Logger;

// The worker pool's bounds; the job's own thread is one more connection.
constexpr int PoolMinThreads = 2;
constexpr int PoolMaxThreads = 16;
constexpr int PoolIdleSeconds = 60;

const EngineSettings& settings()
{
    return EngineSettings::instance();
}

} // namespace

Job::Job(const std::string& sourceUrl, Boss* owner)
    : _owner(owner)
    , _sourceUrl(sourceUrl)
    , _dataName(DataName::of(sourceUrl))
    , _peers(_dataName)
{
    recover();
}

Job::~Job()
{
    try
    {
        requestStop();
        waitForRunThread();
        if (_pool)
            _pool->joinAll();
    }
    catch (...)
    {
        Logger::get("Job.starter").error("Unexpected error while a job was destroyed");
    }
}

const std::string& Job::sourceUrl() const
{
    return _sourceUrl;
}

std::string Job::dataName() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _dataName;
}

std::string Job::dataPath() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _dataPath;
}

std::string Job::statePath() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _statePath;
}

std::string Job::errorText() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _errorText;
}

std::string Job::effectiveUrl() const
{
    return effectiveUri().toString();
}

Poco::URI Job::effectiveUri() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _effectiveUrl;
}

void Job::setErrorText(const std::string& text)
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _errorText = text;
}

std::uint64_t Job::totalLength() const
{
    return _totalLength;
}

bool Job::lengthKnown() const
{
    return _lengthKnown;
}

Validator Job::validator() const
{
    return _version.validator();
}

std::uint64_t Job::availableLength() const
{
    return _multiple ? _segments.available() : _written.load();
}

std::uint64_t Job::presentEnd(std::uint64_t offset) const
{
    if (_multiple)
        return _segments.presentEnd(offset);
    return std::max(offset, _written.load());
}

std::uint64_t Job::storedGeneration() const
{
    return _stored.generation();
}

void Job::waitForStored(std::uint64_t seen, std::chrono::milliseconds limit) const
{
    _stored.waitPast(seen, limit);
}

std::uint64_t Job::wantOffset(std::uint64_t offset, bool local)
{
    const std::uint64_t id = _wants.add(offset, local);
    arrangeForWants();
    return id;
}

void Job::moveWant(std::uint64_t id, std::uint64_t offset)
{
    _wants.move(id, offset);
    arrangeForWants();
}

void Job::dropWant(std::uint64_t id)
{
    _wants.remove(id);
}

bool Job::isComplete() const
{
    return _checksPassed && allBytesPresent();
}

// A file of unknown length is never complete: nothing says its end arrived.
bool Job::allBytesPresent() const
{
    return _lengthKnown && availableLength() == _totalLength;
}

bool Job::hasUncheckedBytes() const
{
    return _uncheckedBytes;
}

bool Job::isRunning() const
{
    return _running;
}

bool Job::stopRequested() const
{
    return _stopRequest;
}

bool Job::isMultiple() const
{
    return _multiple;
}

JobStatus Job::status() const
{
    if (!errorText().empty())
        return JobStatus::FAILED;
    if (isComplete())
        return JobStatus::COMPLETE;
    if (_stopRequest)
        return JobStatus::WAIT;
    if (_running)
        return JobStatus::START;
    return JobStatus::FAILED;
}

std::int32_t Job::speed()
{
    Poco::Timestamp::TimeDiff elapsed = 0;
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        elapsed = _runClock.elapsed();
    }
    if (elapsed <= 0)
        return 0;
    const std::uint64_t available = availableLength();
    std::ostringstream line;
    line << available << " / " << elapsed << " = " << static_cast<double>(available) / static_cast<double>(elapsed)
         << "MB/s";
    Logger::get("Job.speed").information(line.str());
    return static_cast<std::int32_t>(_received * 1000 / static_cast<std::uint64_t>(elapsed));
}

bool Job::startJob()
{
    Poco::FastMutex::ScopedLock lock(_controlMutex);
    if (_running)
        return true;
    if (isComplete())
    {
        jobEnded();
        return true;
    }
    if (!recover())
    {
        jobEnded();
        return false;
    }
    // The previous run clears the running state just before it posts its end;
    // its thread may still be returning.
    waitForRunThread();
    _stopRequest = false;
    allowConnections();
    _stopEvent.reset();
    _running = true;
    {
        std::lock_guard lock(_runMutex);
        _runThreadActive = true;
    }
    try
    {
        Poco::ThreadPool::defaultPool().start(_activity);
    }
    catch (const Poco::Exception& error)
    {
        {
            std::lock_guard lock(_runMutex);
            _runThreadActive = false;
        }
        _running = false;
        requestStop();
        Logger::get("Job.starter").error(error.displayText());
        return false;
    }
    return true;
}

void Job::stopJob()
{
    if (_running)
    {
        requestStop();
        return;
    }
    jobEnded();
}

void Job::waitForRun()
{
    waitForRunThread();
}

void Job::waitForRunThread()
{
    std::unique_lock lock(_runMutex);
    _runThreadEnded.wait(lock, [this] { return !_runThreadActive; });
}

void Job::requestStop()
{
    _stopRequest = true;
    endConnections();
    _stopEvent.set();
    _stored.signal();
}

void Job::endConnections()
{
    _connectionStop = true;
    _idleWake.notify_all();
}

// Read after the write, so that a stop requested meanwhile is never lost.
void Job::allowConnections()
{
    _connectionStop = false;
    if (_stopRequest)
        _connectionStop = true;
}

// A copy with bytes nobody checked is kept for this engine's own use, but not
// offered to others through the tracker.
void Job::jobEnded()
{
    if (isComplete() && !_uncheckedBytes)
        _peers.reportComplete();
    JobNotification::post(JobNotification::RunEnded, _sourceUrl);
}

std::string Job::encode() const
{
    StateLine line;
    line.sourceUrl = _sourceUrl;
    line.effectiveUrl = effectiveUrl();
    line.totalLength = _totalLength;
    line.markLengthIsReal = _lengthKnown && _totalLength == NoLength;
    line.multiple = _multiple;
    line.segmentMap = _segments.format();
    if (!_multiple)
        line.written = _written.load();
    const Validator version = validator();
    if (version.kind() == Validator::Kind::EntityTag)
        line.entityTag = version.value();
    if (version.kind() == Validator::Kind::LastModified)
        line.lastModified = version.value();
    return line.encode();
}

// ---- the run ----------------------------------------------------------------

// After the notification under the lock the thread no longer touches the job,
// so whoever waits for it may destroy the job at once.
void Job::runActivity()
{
    starter();
    std::lock_guard lock(_runMutex);
    _runThreadActive = false;
    _runThreadEnded.notify_all();
}

void Job::starter()
{
    Logger& log = Logger::get("Job.starter");
    try
    {
        _rangeSuccess = false;
        _checksPassed = false;
        _verifier.retryOrigin();
        {
            Poco::FastMutex::ScopedLock lock(_textMutex);
            _runClock.start();
        }
        bool retried = false;
        for (;;)
        {
            const bool again = runPass(retried);
            if (_version.changed())
            {
                if (!startAgainAfterChange())
                    break;
                retried = false;
                continue;
            }
            if (_wrongBytesForgotten.exchange(false) && !_stopRequest)
            {
                // Connections ended when the last byte arrived; the given-back
                // pieces need them again.
                log.information("Fetching again the bytes of a source that sent wrong ones");
                allowConnections();
                retried = false;
                continue;
            }
            if (!again)
                break;
            retried = true;
        }
        // A run that ends by itself short of a known length is FAILED in any
        // case; without a text nobody could tell why (every source failed or
        // ran dry, or the file changed under the download).
        if (!_stopRequest && _lengthKnown && !isComplete() && errorText().empty())
        {
            const Poco::DataException error("Sources ended at byte " + std::to_string(availableLength()) + " of " +
                                            std::to_string(_totalLength));
            log.error(error.displayText());
            setErrorText(error.displayText());
        }
        if (log.debug())
            log.debug("Exiting... " + encode());
    }
    catch (const std::exception& error)
    {
        log.error(error.what());
    }
    catch (...)
    {
        log.error("Unexpected error in the run of " + _sourceUrl);
    }
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        _runClock.stop();
    }
    // Cleared before the end is posted, so that whoever reacts to the
    // notification sees a job that may be started again.
    _running = false;
    _stored.signal();
    jobEnded();
}

// One pass; true when another pass (one connection, whole file) must follow.
bool Job::runPass(bool retried)
{
    Logger& log = Logger::get("Job.starter");
    setErrorText("");
    log.debug("Starting... " + _sourceUrl);
    try
    {
        FirstConnection first(*this);
        if (!_multiple || retried)
        {
            if (!first.open(retried))
                return false;
        }
        const std::string origin = effectiveUrl();
        _peers.addPeer(origin.empty() ? _sourceUrl : origin);
        if (_lengthKnown)
            _peers.keepLength(_totalLength);
        DataFile file;
        file.open(dataPath());
        const ConnectionBoard::Held seat(_board, _board.take());
        if (_multiple)
        {
            // Ranges left over from an earlier run are free again; a fresh
            // first connection keeps its own range [0, total) as START.
            if (!first.isOpen())
                _segments.releaseStarted();
            log.information("Multiple download");
            startRangeThreads();
        }
        else
        {
            log.information("Single download");
        }
        first.read(file, *seat);
        if (_multiple)
            keepConnectionsForPass(*seat);
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
        setErrorText(error.displayText());
    }
    catch (const std::exception& error)
    {
        log.error(error.what());
        setErrorText(error.what());
    }
    finishPass();
    if (!_stopRequest && allBytesPresent() && !_checksPassed)
        HolderChecks(*this).runFinal();
    if (_stopRequest || !_multiple || retried || _rangeSuccess || isComplete())
        return false;
    return availableLength() > 0;
}

void Job::finishPass()
{
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        _passOpen = false;
    }
    if (_pool)
        _pool->joinAll();
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (_stateFile)
        _stateFile->close();
}

void Job::startRangeThreads()
{
    Logger& log = Logger::get("Job.starter");
    const std::uint64_t byBuffer = _totalLength / std::max<std::uint32_t>(settings().bufferSize, 1);
    const std::uint64_t wanted = std::min<std::uint64_t>(byBuffer, settings().maxThreadPerJob);
    // More range threads than the pool holds would fail the pass; cap instead.
    const std::uint64_t connections = std::clamp<std::uint64_t>(wanted, 1, PoolMaxThreads + 1);
    log.debug(std::to_string(connections) + " Thread(s) starting...");
    if (connections > 1 && !_pool)
        _pool = std::make_unique<Poco::ThreadPool>(PoolMinThreads, PoolMaxThreads, PoolIdleSeconds);
    _connectionTarget = connections;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        _passOpen = true;
    }
    for (std::uint64_t index = 1; index < connections; ++index)
        _pool->start(*this, std::to_string(index));
}

// ---- range connections ------------------------------------------------------

void Job::run()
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

void Job::rangeLoop(Seat& seat)
{
    SegmentMap::Range range;
    while (nextRange(seat, range) && RangeConnection(*this, seat).download(range.start, range.end))
    {
    }
}

// After its own ranges the job's thread stays with the pass while range
// connections run: a wanted offset may need a connection then. The pass
// ends (no more range threads start) only when no other connection is left.
void Job::keepConnectionsForPass(Seat& seat)
{
    for (;;)
    {
        rangeLoop(seat);
        {
            Poco::FastMutex::ScopedLock lock(_mutex);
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
        Poco::FastMutex::ScopedLock lock(_mutex);
        _idleSeat = nullptr;
    }
}

bool Job::nextRange(Seat& seat, SegmentMap::Range& range)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (_connectionStop || allBytesPresent())
    {
        seat.position = ConnectionBoard::Idle;
        return false;
    }
    return RangePicker(_segments, _board, _wants).next(seat, std::max<std::uint32_t>(settings().bufferSize, 1), range);
}

// A waiting reader's offset that no connection reaches soon gets one: the
// job's own thread when it waits for work, a new range thread when the pass
// runs fewer than its connections, else the connection that would reach it
// last.
void Job::arrangeForWants()
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (!_multiple || !_passOpen || _connectionStop || !_pool)
        return;
    const bool spare = _idleSeat != nullptr || _board.size() < _connectionTarget;
    const RangePicker::Plan plan = RangePicker(_segments, _board, _wants).plan(spare);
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
void Job::giveBack(std::uint64_t start, const Seat& seat)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    std::uint64_t limit = ConnectionBoard::Idle;
    for (const auto& other : _board.seats())
    {
        const std::uint64_t position = other->position;
        if (other.get() != &seat && position > start && position < limit)
            limit = position;
    }
    _segments.giveBack(start, limit);
}

bool Job::markDone(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _received += end - start;
    if (_connectionStop)
        return false;
    if (_multiple)
    {
        if (allBytesPresent() || _segments.isPresent(start) || start == end)
            return false;
        if (!_segments.mark(start, end, JobStatus::COMPLETE))
            return false;
    }
    if (allBytesPresent())
    {
        // Nothing is left to fetch: connections still waiting for an answer
        // or for bytes end now instead of holding the run up.
        endConnections();
        trimDataFile();
    }
    saveState();
    _stored.signal();
    return true;
}

bool Job::revert(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (start == end || _segments.isPresent(start))
        return false;
    _segments.mark(start, end, JobStatus::WAIT);
    Logger& log = Logger::get("Job.revert");
    if (log.debug())
        log.debug("[" + std::to_string(start) + "," + std::to_string(end) + "]");
    return true;
}

// The run stops with the text of the first range connection that met it;
// a stop, unlike the end of a pass, adds no one-connection pass, whose first
// request would meet the same certificate.
void Job::failOnUntrustedSource(const Poco::Exception& error)
{
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        if (_stopRequest)
            return;
        requestStop();
    }
    setErrorText(error.displayText());
}

// ---- the version of the stored bytes -----------------------------------------

// The first note wins: later connections see the same change.
void Job::noteVersionChange(const std::string& why)
{
    if (!_version.noteChange(why))
        return;
    endConnections();
    Logger::get("Job.starter").information("The source's file changed: " + why);
}

// After a pass that a change of the file ended: a version recorded by an
// earlier run gives way to the new one, from zero; a version this run took
// itself that changes again means a source that cannot be downloaded from
// now, and the run fails. True when a new pass is to begin.
bool Job::startAgainAfterChange()
{
    Logger& log = Logger::get("Job.starter");
    const std::string why = _version.takeChange();
    if (_stopRequest)
        return false;
    if (!_version.fromEarlierRun())
    {
        const Poco::DataException error("The file changed during the download: " + why);
        log.error(error.displayText());
        setErrorText(error.displayText());
        return false;
    }
    log.information("Starting again from zero: the file changed since its bytes were stored (" + why + ")");
    try
    {
        forgetStoredBytes();
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
        setErrorText(error.displayText());
        return false;
    }
    _rangeSuccess = false;
    allowConnections();
    return true;
}

// Nothing stored counts any more. The state file goes before the data file
// is cut, so that no state ever claims bytes the data file lost.
void Job::forgetStoredBytes()
{
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        if (_stateFile)
            _stateFile->discard();
    }
    clearProgress();
    _verifier.reset();
    _uncheckedBytes = false;
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        _originDigest = OriginDigest();
    }
    DataFile file;
    file.open(dataPath());
    file.truncate(0);
}

// Progress first: the stream server reads it without a lock and must never
// see the cleared map's total as available bytes.
void Job::clearProgress()
{
    _written = 0;
    _multiple = false;
    setLength(false, 0);
    _segments.clear();
    _segments.setTotal(0);
    _version.forget();
}

// `length` is NoLength for an answer without one, 0 before any answer.
void Job::setLength(bool known, std::uint64_t length)
{
    _lengthKnown = false;
    _totalLength = length;
    _lengthKnown = known;
    _stored.signal();
}

// ---- job data and recovery --------------------------------------------------

bool Job::recover()
{
    try
    {
        JobRecovery(*this).load();
        return true;
    }
    catch (const Poco::Exception& error)
    {
        Logger::get("Job.recover").error(error.displayText());
        setErrorText(error.displayText());
        resetJob();
        return false;
    }
}

// A complete data file is exactly the file's length: bytes of a longer
// version beyond it go. Under the job lock, or before the run starts.
void Job::trimDataFile()
{
    Poco::File data(dataPath());
    if (data.exists() && data.getSize() > _totalLength)
        data.setSize(_totalLength);
}

void Job::resetJob()
{
    if (isComplete())
        _peers.reportRemoved();
    requestStop();
    _received = 0;
    clearProgress();
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _runClock.reset();
}

// Under the job lock.
void Job::saveState()
{
    if (_stateFile)
        _stateFile->save(encode());
}

} // namespace kembo::engine
