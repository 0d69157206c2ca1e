#pragma once

#include "jobs/ConnectionBoard.h"
#include "jobs/DataFile.h"
#include "jobs/JobStatus.h"
#include "jobs/OriginDigest.h"
#include "jobs/PeerBytesVerifier.h"
#include "jobs/SegmentMap.h"
#include "jobs/SourceConnection.h"
#include "jobs/StateFile.h"
#include "jobs/StoredBytesSignal.h"
#include "jobs/StoredVersion.h"
#include "jobs/WantedOffsets.h"
#include "peers/Peers.h"

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Stopwatch.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kembo::engine {

class Boss;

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
/// Threads: the run activity runs on the default thread pool, range
/// connections on the job's own pool; every public member may be called from
/// any thread. Lock order: job lock, then the segment map's lock. Job threads
/// never take the job manager's lock; they only post notifications.
class Job : public Poco::Runnable
{
    // A pass's first connection, one range connection's work, the checks of
    // holders' bytes and the load of the saved state, on the job's
    // connections and state.
    friend class FirstConnection;
    friend class HolderChecks;
    friend class JobRecovery;
    friend class RangeConnection;

public:
    static constexpr std::uint64_t NoLength = 4294967295ULL;

    /// Loads any persisted state at once; a failure only sets the error text.
    Job(const std::string& sourceUrl, Boss* owner);
    ~Job() override;

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const std::string& sourceUrl() const;
    std::string dataName() const;
    std::string dataPath() const;
    std::string statePath() const;
    std::string errorText() const;
    std::string effectiveUrl() const;

    /// 0 before the first response; NoLength when the server gave none (see
    /// `lengthKnown`: a file may also be exactly NoLength bytes long).
    std::uint64_t totalLength() const;

    /// An answer gave the file's length (or its chunked body ended whole).
    bool lengthKnown() const;

    /// The validator of the version whose bytes are stored; none before the
    /// first answer or when the source gives none.
    Validator validator() const;

    /// Bytes present without a gap from offset 0.
    std::uint64_t availableLength() const;

    /// The end of the bytes present from `offset` on without a gap; `offset`
    /// itself when its byte is not there. A single connection's bytes count
    /// from 0 only.
    std::uint64_t presentEnd(std::uint64_t offset) const;

    /// Readers of the job's data wait for a change past the generation they
    /// noted before they looked: bytes stored, the length learned, the run
    /// stopped or ended.
    std::uint64_t storedGeneration() const;
    void waitForStored(std::uint64_t seen, std::chrono::milliseconds limit) const;

    /// A reader waits for the byte at `offset`; the job fetches it before
    /// the rest (`local`: this machine's own player, served before readers
    /// on the network). The id is for `moveWant` and `dropWant`.
    std::uint64_t wantOffset(std::uint64_t offset, bool local);
    void moveWant(std::uint64_t id, std::uint64_t offset);
    void dropWant(std::uint64_t id);

    /// Every byte is stored and the checks of the bytes from other engines
    /// are done.
    bool isComplete() const;

    /// Every byte of a known length is stored (checked or not).
    bool allBytesPresent() const;

    /// Some stored bytes came from other engines and could not be checked
    /// against the origin.
    bool hasUncheckedBytes() const;
    bool isRunning() const;
    bool stopRequested() const;
    bool isMultiple() const;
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

    /// The state line (without line feed), as written to the state file.
    std::string encode() const;

    /// Range-thread loop, run by the job's worker pool.
    void run() override;

private:
    using Seat = ConnectionBoard::Seat;

    // The run (body of the run activity) and its passes.
    void runActivity();
    void waitForRunThread();
    void starter();
    bool runPass(bool retried);
    void startRangeThreads();
    void finishPass();

    // The version of the file the stored bytes belong to.
    void noteVersionChange(const std::string& why);
    bool startAgainAfterChange();
    void forgetStoredBytes();
    void clearProgress();
    void setLength(bool known, std::uint64_t length);

    // Range connections.
    void rangeLoop(Seat& seat);
    void keepConnectionsForPass(Seat& seat);
    bool nextRange(Seat& seat, SegmentMap::Range& range);
    void arrangeForWants();
    void giveBack(std::uint64_t start, const Seat& seat);
    bool markDone(std::uint64_t start, std::uint64_t end);
    bool revert(std::uint64_t start, std::uint64_t end);
    void failOnUntrustedSource(const Poco::Exception& error);

    // Job data and recovery.
    bool recover();
    void trimDataFile();
    void resetJob();
    void jobEnded();
    void saveState();

    void requestStop();
    void endConnections();
    void allowConnections();
    void setErrorText(const std::string& text);
    Poco::URI effectiveUri() const;

    Boss* _owner;
    std::string _sourceUrl;
    Poco::URI _effectiveUrl;
    std::atomic<bool> _multiple{false};
    std::atomic<std::uint64_t> _totalLength{0};
    std::atomic<bool> _lengthKnown{false};
    std::atomic<std::uint64_t> _written{0};
    std::atomic<bool> _rangeSuccess{false};
    std::string _dataName;
    std::string _dataPath;
    std::string _statePath;
    SegmentMap _segments;
    Poco::Stopwatch _runClock;
    std::atomic<std::uint64_t> _received{0};
    std::atomic<bool> _stopRequest{true};
    // Ends every connection's waits: set with the stop request, and when the
    // job completes or its source's file changes, which end the pass.
    std::atomic<bool> _connectionStop{true};
    std::atomic<bool> _running{false};
    // False from the start of a run until the bytes it stored are checked.
    std::atomic<bool> _checksPassed{true};
    std::atomic<bool> _uncheckedBytes{false};
    // A holder's pieces were given back: another pass fetches them.
    std::atomic<bool> _wrongBytesForgotten{false};
    PeerBytesVerifier _verifier;
    OriginDigest _originDigest;                 // guarded by _textMutex
    StoredVersion _version;
    Poco::Event _stopEvent{Poco::Event::EVENT_MANUALRESET};
    // The run activity. Poco::Activity signals its end from inside an event
    // that a waiter may already be destroying, so the end is kept here.
    Poco::RunnableAdapter<Job> _activity{*this, &Job::runActivity};
    std::mutex _runMutex;
    std::condition_variable _runThreadEnded;
    bool _runThreadActive = false;              // guarded by _runMutex
    Poco::FastMutex _controlMutex;              // serialises startJob
    std::unique_ptr<Poco::ThreadPool> _pool;    // made by the first multi-connection pass
    mutable Poco::FastMutex _mutex;             // the job lock
    mutable Poco::FastMutex _textMutex;         // texts, effective URL and run clock
    std::string _errorText;
    Peers _peers;
    std::unique_ptr<StateFile> _stateFile;      // used under the job lock
    StoredBytesSignal _stored;
    WantedOffsets _wants;
    ConnectionBoard _board;
    std::atomic<std::uint64_t> _connectionTarget{0}; // connections a pass may run at once
    bool _passOpen = false;                     // range threads may start; guarded by the job lock
    Seat* _idleSeat = nullptr;                  // the job thread's, while it waits for work; job lock
    std::mutex _idleMutex;
    std::condition_variable _idleWake;          // a range connection ended, work came, or a stop
};

} // namespace kembo::engine
