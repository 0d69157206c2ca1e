#pragma once

#include "jobs/JobStatus.h"
#include "jobs/SegmentMap.h"
#include "jobs/StateFile.h"
#include "peers/Peers.h"

#include <Poco/Activity.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Stopwatch.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kembo::engine {

class Boss;

/// Downloads one resource, named by its source URL, into its data file in the
/// data folder, over one connection or several that share out the ranges of
/// its segment map, and keeps its progress in its state file so that a later
/// run resumes where this one stopped.
///
/// Ownership: the job manager holds jobs by shared pointer; the stream server
/// may hold one while it serves the job's data. Destruction stops the run and
/// joins every thread of the job (a connection blocked in a read notices after
/// at most "Timeout" seconds).
///
/// Threads: the run activity runs on the default thread pool, range
/// connections on the job's own pool; every public member may be called from
/// any thread. Lock order: job lock, then the segment map's lock. Job threads
/// never take the job manager's lock; they only post notifications.
class Job : public Poco::Runnable
{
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

    /// 0 before the first response; NoLength when the server gave none.
    std::uint64_t totalLength() const;

    /// Bytes present without a gap from offset 0.
    std::uint64_t availableLength() const;

    bool isComplete() const;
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
    // The implementation adds what it needs here.
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kembo::engine
