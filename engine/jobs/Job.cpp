#include "jobs/Job.h"

#include "jobs/DataFile.h"
#include "jobs/DataName.h"
#include "jobs/DiskBound.h"
#include "jobs/EngineSettings.h"
#include "jobs/FirstConnection.h"
#include "jobs/HolderChecks.h"
#include "jobs/JobNotification.h"
#include "jobs/JobRecovery.h"
#include "jobs/RangeConnection.h"
#include "jobs/StateLine.h"
#include "stream/MediaTypes.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <sstream>

#include <unistd.h>

namespace kembo::engine {

namespace {

using Poco::Logger;

} // namespace

Job::Job(const std::string& sourceUrl, const EngineSettings& settings)
    : _settings(settings)
    , _sourceUrl(sourceUrl)
    , _dataName(DataName::of(sourceUrl))
    , _scheduler(_progress, _settings, _sourceUrl,
                 [this](ConnectionBoard::Seat& seat, std::uint64_t start, std::uint64_t end) {
                     return fetchRange(seat, start, end);
                 })
    , _peers(_dataName, _settings)
    , _checks(*this, _progress, _peers, _settings)
    , _parts{*this, _progress, _scheduler, _checks, _peers, _settings}
{
    recover();
}

Job::~Job()
{
    try
    {
        requestStop();
        waitForRunThread();
        _scheduler.joinAll();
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

bool Job::isComplete() const
{
    return _checks.passed() && allBytesPresent() && !_checks.hasUncheckedBytes();
}

std::uint64_t Job::wantOffset(std::uint64_t offset, bool local)
{
    _checks.reclaimForOrigin(offset);
    return _scheduler.wantOffset(offset, local);
}

void Job::moveWant(std::uint64_t id, std::uint64_t offset)
{
    _checks.reclaimForOrigin(offset);
    _scheduler.moveWant(id, offset);
}

bool Job::servableToPeers() const
{
    return isComplete() && !hasUncheckedBytes() && MediaTypes::isListed(DataName::extension(dataName()));
}

bool Job::isRunning() const
{
    return _running;
}

bool Job::stopRequested() const
{
    return _stopRequest;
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
    {
        std::lock_guard guard(_readersMutex);
        _evicted = false;
    }
    _stopRequest = false;
    _scheduler.allowConnections(_stopRequest);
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
    _scheduler.endConnections();
    _stopEvent.set();
    _progress.signalStored();
}

// A copy with bytes nobody checked is not offered to others through the
// tracker.
void Job::jobEnded()
{
    if (servableToPeers())
        _peers.reportComplete();
    JobNotification::post(JobNotification::RunEnded, _sourceUrl);
}

std::string Job::encode() const
{
    StateLine line;
    line.sourceUrl = _sourceUrl;
    line.effectiveUrl = effectiveUrl();
    _progress.describe(line);
    line.unchecked = _checks.uncheckedText();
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
        _claimed = 0;
        _checks.startRun();
        {
            Poco::FastMutex::ScopedLock lock(_textMutex);
            _runClock.start();
        }
        bool retried = false;
        for (;;)
        {
            const bool again = runPass(retried);
            if (_progress.version().changed())
            {
                if (!startAgainAfterChange())
                    break;
                retried = false;
                continue;
            }
            if (_checks.takeWrongBytesForgotten() && !_stopRequest)
            {
                // Connections ended when the last byte arrived; the given-back
                // pieces need them again.
                log.information("Fetching again bytes that were given back (wrong, or wanted from the origin)");
                _scheduler.allowConnections(_stopRequest);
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
        if (!_stopRequest && lengthKnown() && !isComplete() && errorText().empty())
        {
            const Poco::DataException error("Sources ended at byte " + std::to_string(availableLength()) + " of " +
                                            std::to_string(totalLength()));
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
    _progress.signalStored();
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
        FirstConnection first(_parts);
        if (!isMultiple() || retried)
        {
            if (!first.open(retried))
                return false;
        }
        // The whole file's room first: a length over the bound fails here,
        // before a byte is stored.
        if (lengthKnown())
            claimSpace(totalLength());
        const std::string origin = effectiveUrl();
        _peers.addPeer(origin.empty() ? _sourceUrl : origin);
        if (lengthKnown())
            _peers.keepLength(totalLength());
        _checks.choosePeerUse();
        DataFile file;
        file.open(dataPath());
        ConnectionBoard& board = _scheduler.board();
        const ConnectionBoard::Held seat(board, board.take());
        if (isMultiple())
        {
            // Ranges left over from an earlier run are free again; a fresh
            // first connection keeps its own range [0, total) as START.
            if (!first.isOpen())
                _progress.segments().releaseStarted();
            log.information("Multiple download");
            _scheduler.openPass(totalLength());
        }
        else
        {
            log.information("Single download");
        }
        first.read(file, *seat);
        if (isMultiple())
            _scheduler.keepConnectionsForPass(*seat);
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
    if (!_stopRequest && allBytesPresent() && !_checks.passed())
        runFinalChecks();
    if (_stopRequest || !isMultiple() || retried || _rangeSuccess || isComplete())
        return false;
    return availableLength() > 0;
}

// The state line keeps what the checks vouched for.
void Job::runFinalChecks()
{
    _checks.runFinal();
    if (!_checks.passed())
        return;
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    saveState();
    _progress.closeStateFile();
}

void Job::finishPass()
{
    _scheduler.closePass();
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    _progress.closeStateFile();
}

bool Job::fetchRange(ConnectionBoard::Seat& seat, std::uint64_t start, std::uint64_t end)
{
    return RangeConnection(_parts, seat).download(start, end);
}

// ---- for the job's parts ----------------------------------------------------

const std::atomic<bool>& Job::stopRequest() const
{
    return _stopRequest;
}

bool Job::waitForStop(long milliseconds)
{
    return _stopEvent.tryWait(milliseconds);
}

void Job::noteRangeAnswer()
{
    _rangeSuccess = true;
}

void Job::setEffectiveUri(const Poco::URI& uri)
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _effectiveUrl = uri;
}

void Job::setNames(const std::string& dataName, const std::string& dataPath, const std::string& statePath)
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _dataName = dataName;
    _dataPath = dataPath;
    _statePath = statePath;
}

void Job::setSourceUrl(const std::string& sourceUrl)
{
    _sourceUrl = sourceUrl;
}

bool Job::markDone(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    _received += end - start;
    if (_scheduler.connectionStop())
        return false;
    if (!_progress.markStored(start, end))
        return false;
    if (allBytesPresent())
    {
        // Nothing is left to fetch: connections still waiting for an answer
        // or for bytes end now instead of holding the run up.
        _scheduler.endConnections();
        _progress.trimDataFile(dataPath());
    }
    saveState();
    _progress.signalStored();
    return true;
}

// The run stops with the text of the first range connection that met it;
// a stop, unlike the end of a pass, adds no one-connection pass, whose first
// request would meet the same certificate.
void Job::failOnUntrustedSource(const Poco::Exception& error)
{
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        if (_stopRequest)
            return;
        requestStop();
    }
    setErrorText(error.displayText());
}

void Job::claimSpace(std::uint64_t fileEnd)
{
    if (!_diskBound || fileEnd <= _claimed)
        return;
    _claimed = _diskBound->claim(*this, fileEnd, lengthKnown());
}

// ---- readers and eviction -----------------------------------------------------

bool Job::beginReading()
{
    std::lock_guard guard(_readersMutex);
    if (_evicted)
        return false;
    ++_readers;
    return true;
}

void Job::endReading()
{
    std::lock_guard guard(_readersMutex);
    --_readers;
}

// Under the control lock, so that no start slips in; a reader that comes
// after finds the mark and never opens the file again.
bool Job::evictCopy(const std::string& why)
{
    Poco::FastMutex::ScopedLock control(_controlMutex);
    std::lock_guard guard(_readersMutex);
    if (_readers > 0 || _running || !isComplete())
        return false;
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _progress.discardStateFile();
    }
    _progress.clear();
    _checks.forget();
    ::unlink(dataPath().c_str());
    setErrorText(why);
    _evicted = true;
    _peers.reportRemoved();
    JobNotification::post(JobNotification::RunEnded, _sourceUrl);
    return true;
}

bool Job::wasEvicted() const
{
    std::lock_guard guard(_readersMutex);
    return _evicted;
}

// ---- the version of the stored bytes -----------------------------------------

// After a pass that a change of the file ended: a version recorded by an
// earlier run gives way to the new one, from zero; a version this run took
// itself that changes again means a source that cannot be downloaded from
// now, and the run fails. True when a new pass is to begin.
bool Job::startAgainAfterChange()
{
    Logger& log = Logger::get("Job.starter");
    const std::string why = _progress.version().takeChange();
    if (_stopRequest)
        return false;
    if (!_progress.version().fromEarlierRun())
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
    _scheduler.allowConnections(_stopRequest);
    return true;
}

// Nothing stored counts any more. The state file goes before the data file
// is cut, so that no state ever claims bytes the data file lost.
void Job::forgetStoredBytes()
{
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _progress.discardStateFile();
    }
    _progress.clear();
    _checks.forget();
    DataFile file;
    file.open(dataPath());
    file.truncate(0);
}

// ---- job data and recovery --------------------------------------------------

bool Job::recover()
{
    try
    {
        JobRecovery(*this, _progress, _settings).load();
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

void Job::restoreUncheckedRanges(const std::string& text)
{
    _checks.restoreUnchecked(text);
}

void Job::resetJob()
{
    if (isComplete())
        _peers.reportRemoved();
    requestStop();
    _received = 0;
    _progress.clear();
    _checks.forget();
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _runClock.reset();
}

// Under the job lock.
void Job::saveState()
{
    _progress.saveState(encode());
}

} // namespace kembo::engine
