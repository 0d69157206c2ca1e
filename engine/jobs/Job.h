#pragma once

#include "jobs/HolderChecks.h"
#include "jobs/JobControl.h"
#include "jobs/JobParts.h"
#include "jobs/JobProgress.h"
#include "jobs/JobStatus.h"
#include "jobs/RangeScheduler.h"
#include "jobs/Validator.h"
#include "peers/Peers.h"

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Stopwatch.h>
#include <Poco/URI.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace kembo::engine {

class DiskBound;
struct EngineSettings;

/// Downloads one resource, named by its source URL, into its data file in the
/// data folder, over one connection or several that share out the ranges of
/// its segment map, and keeps its progress in its state file so that a later
/// run resumes where this one stopped.
///
/// The job records the version of the file its stored bytes belong to (the
/// source's validator and length). A resumed job whose source now answers
/// with another version starts again from zero; a version that changes under
/// a run the job itself began fails that run. A job is complete only when
/// every byte of a known length is recorded as stored, and its data file is
/// then exactly that long.
///
/// Ownership: the job manager holds jobs by shared pointer; the stream server
/// may hold one while it serves the job's data. Destruction stops the run and
/// joins every thread of the job: every wait of a connection (connecting,
/// the answer's head, body bytes) notices a stop within about 100 ms.
///
/// Parts: its progress (JobProgress: what is stored, the state file, the
/// job lock), its range scheduler (RangeScheduler: the connections of a
/// multi-connection pass and their pool), the checks of holders' bytes
/// (HolderChecks) and its source list (Peers). The job runs the passes and
/// is the JobControl its parts call back.
///
/// Threads: the run activity runs on the default thread pool, range
/// connections on the scheduler's pool; every public member may be called
/// from any thread. Lock order: job lock, then the segment map's lock. Job
/// threads never take the job manager's lock; they only post notifications.
class Job : private JobControl
{
public:
    static constexpr std::uint64_t NoLength = JobProgress::NoLength;

    /// Loads any persisted state at once; a failure only sets the error text.
    /// `settings` (the job manager's) outlive the job.
    Job(const std::string& sourceUrl, const EngineSettings& settings);
    ~Job() override;

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const std::string& sourceUrl() const override;
    std::string dataName() const;
    std::string dataPath() const override;
    std::string statePath() const;
    std::string errorText() const;
    std::string effectiveUrl() const;

    /// 0 before the first response; NoLength when the server gave none (see
    /// `lengthKnown`: a file may also be exactly NoLength bytes long).
    std::uint64_t totalLength() const { return _progress.totalLength(); }

    /// An answer gave the file's length (or its chunked body ended whole).
    bool lengthKnown() const { return _progress.lengthKnown(); }

    /// The validator of the version whose bytes are stored; none before the
    /// first answer or when the source gives none.
    Validator validator() const { return _progress.validator(); }

    /// Bytes present without a gap from offset 0.
    std::uint64_t availableLength() const { return _progress.available(); }

    /// The end of the bytes present and checked from `offset` on without a
    /// gap; `offset` itself when its byte is not there or came from another
    /// engine and has not matched a digest of the origin yet. A single
    /// connection's bytes count from 0 only. What readers (the player) may
    /// read.
    std::uint64_t presentEnd(std::uint64_t offset) const
    {
        return _checks.checkedEnd(offset, _progress.presentEnd(offset));
    }

    /// Readers of the job's data wait for a change past the generation they
    /// noted before they looked: bytes stored, the length learned, the run
    /// stopped or ended.
    std::uint64_t storedGeneration() const { return _progress.storedGeneration(); }
    void waitForStored(std::uint64_t seen, std::chrono::milliseconds limit) const
    {
        _progress.waitForStored(seen, limit);
    }

    /// A reader waits for the byte at `offset`; the job fetches it before
    /// the rest (`local`: this machine's own player, served before readers
    /// on the network), from the origin when only a whole-file digest could
    /// vouch for another engine's bytes there. The id is for `moveWant` and
    /// `dropWant`.
    std::uint64_t wantOffset(std::uint64_t offset, bool local);
    void moveWant(std::uint64_t id, std::uint64_t offset);
    void dropWant(std::uint64_t id) { _scheduler.dropWant(id); }

    /// Every byte is stored and every byte from other engines matched a
    /// digest of the origin.
    bool isComplete() const;

    /// The copy may be offered to other engines: complete, and no stored
    /// byte is an unchecked one from another engine (today the same as
    /// `isComplete`, which already demands it; named for the callers that
    /// serve peers).
    bool allBytesChecked() const { return isComplete() && !hasUncheckedBytes(); }

    /// Every byte of a known length is stored (checked or not).
    bool allBytesPresent() const { return _progress.allBytesPresent(); }

    /// Some stored bytes came from other engines and have not matched a
    /// digest of the origin yet.
    bool hasUncheckedBytes() const { return _checks.hasUncheckedBytes(); }

    /// A copy this engine gives to anyone but this machine's own player
    /// (stream clients on the network, peer queries, the tracker's "+"):
    /// complete, no byte unchecked, of a type the media table names.
    bool servableToPeers() const;
    bool isRunning() const;
    bool stopRequested() const;
    bool isMultiple() const { return _progress.isMultiple(); }
    JobStatus status() const;

    /// Thousands of bytes per second over the run clock; logs "Job.speed".
    std::int32_t speed();

    /// Starts a run unless running (true) or complete (ends at once, true);
    /// false when the persisted state cannot be loaded.
    bool startJob();

    /// Running: asks the run to stop and returns at once. Otherwise reports
    /// the end of a run to the job manager.
    void stopJob();

    /// Blocks until the current run has ended (at once when not running).
    void waitForRun();

    /// The engine's disk bound, which this job's runs claim room from before
    /// the data file grows (none: no bound). Set once, before the first run.
    void limitBy(DiskBound& bound) { _diskBound = &bound; }

    /// A stream response reads the job's data from now until `endReading`;
    /// false (no read may begin) when the copy was evicted.
    bool beginReading();
    void endReading();

    /// To make room for another job (DiskBound): deletes the data and state
    /// files of this complete copy, forgets its bytes and fails it with
    /// `why`. Nothing happens (false) while the job runs or is read, or when
    /// it is not complete. A later start clears the mark.
    bool evictCopy(const std::string& why);

    /// The copy was evicted and not started again since.
    bool wasEvicted() const;

    /// The state line (without line feed), as written to the state file.
    std::string encode() const;

private:
    // The run (body of the run activity) and its passes.
    void runActivity();
    void waitForRunThread();
    void starter();
    bool runPass(bool retried);
    void finishPass();
    void runFinalChecks();
    bool fetchRange(ConnectionBoard::Seat& seat, std::uint64_t start, std::uint64_t end);

    // The version of the file the stored bytes belong to.
    bool startAgainAfterChange();

    bool recover();
    void jobEnded();
    void requestStop();

    // JobControl, for the job's parts.
    Poco::URI effectiveUri() const override;
    void setEffectiveUri(const Poco::URI& uri) override;
    void setErrorText(const std::string& text) override;
    const std::atomic<bool>& stopRequest() const override;
    bool waitForStop(long milliseconds) override;
    void noteRangeAnswer() override;
    bool markDone(std::uint64_t start, std::uint64_t end) override;
    void saveState() override;
    void forgetStoredBytes() override;
    void setNames(const std::string& dataName, const std::string& dataPath, const std::string& statePath) override;
    void setSourceUrl(const std::string& sourceUrl) override;
    void resetJob() override;
    void failOnUntrustedSource(const Poco::Exception& error) override;
    void restoreUncheckedRanges(const std::string& text) override;
    void claimSpace(std::uint64_t fileEnd) override;

    const EngineSettings& _settings;
    std::string _sourceUrl;
    Poco::URI _effectiveUrl;                    // guarded by _textMutex
    std::atomic<bool> _rangeSuccess{false};
    std::string _dataName;
    std::string _dataPath;
    std::string _statePath;
    Poco::Stopwatch _runClock;
    std::atomic<std::uint64_t> _received{0};
    std::atomic<bool> _stopRequest{true};
    std::atomic<bool> _running{false};
    JobProgress _progress;
    RangeScheduler _scheduler;
    Peers _peers;
    HolderChecks _checks;
    const JobParts _parts;
    Poco::Event _stopEvent{Poco::Event::EVENT_MANUALRESET};
    // The run activity. Poco::Activity signals its end from inside an event
    // that a waiter may already be destroying, so the end is kept here.
    Poco::RunnableAdapter<Job> _activity{*this, &Job::runActivity};
    std::mutex _runMutex;
    std::condition_variable _runThreadEnded;
    bool _runThreadActive = false;              // guarded by _runMutex
    Poco::FastMutex _controlMutex;              // serialises startJob
    mutable Poco::FastMutex _textMutex;         // texts, effective URL and run clock
    std::string _errorText;
    DiskBound* _diskBound = nullptr;
    std::uint64_t _claimed = 0;                 // the run thread's, reset by each run
    mutable std::mutex _readersMutex;           // readers and eviction
    int _readers = 0;                           // guarded by _readersMutex
    bool _evicted = false;                      // guarded by _readersMutex
};

} // namespace kembo::engine
