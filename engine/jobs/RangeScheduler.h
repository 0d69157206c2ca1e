#pragma once

#include "jobs/ConnectionBoard.h"
#include "jobs/SegmentMap.h"
#include "jobs/WantedOffsets.h"

#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kembo::engine {

class JobProgress;
struct EngineSettings;

/// Shares out a multi-connection pass's ranges: how many connections the
/// pass runs, the board of where each one is, the offsets readers wait for
/// (a connection is sent there when none reaches it soon), and the range
/// loop each connection runs until nothing is left. Also ends and allows
/// every connection of the job (the connection stop, which every wait of a
/// connection watches).
///
/// Fetching a range is not its business: `Fetch` does it, one range per call.
///
/// Threads: range threads run on the scheduler's own pool (made by the
/// first pass that needs one); `keepConnectionsForPass` runs on the job's
/// own thread; the wanted offsets may be changed from any thread. The pass
/// state is guarded by the job lock (JobProgress::lock). Destruction joins
/// the pool; the owner ends the connections first.
class RangeScheduler : public Poco::Runnable
{
public:
    using Seat = ConnectionBoard::Seat;

    /// Fetches [start, end) on `seat`; false when the connection is to end.
    using Fetch = std::function<bool(Seat& seat, std::uint64_t start, std::uint64_t end)>;

    /// `sourceUrl` names the job in logs; it and the other referents outlive
    /// the scheduler.
    RangeScheduler(JobProgress& progress, const EngineSettings& settings, const std::string& sourceUrl, Fetch fetch);
    ~RangeScheduler() override;

    RangeScheduler(const RangeScheduler&) = delete;
    RangeScheduler& operator=(const RangeScheduler&) = delete;

    /// True while the job's connections are to end their waits.
    const std::atomic<bool>& connectionStop() const { return _connectionStop; }

    /// Ends every connection's waits (a stop, completion, a changed file).
    void endConnections();

    /// Lets connections run again, unless `stopRequest` is set (read after
    /// the write, so that a stop requested meanwhile is never lost).
    void allowConnections(const std::atomic<bool>& stopRequest);

    /// The seats of the job's connections; the job's own thread takes one.
    ConnectionBoard& board() { return _board; }

    /// Opens a pass over a file of `totalLength` bytes and starts its range
    /// threads (the job's own thread is one more connection).
    void openPass(std::uint64_t totalLength);

    /// The job's own thread, after its first connection: takes ranges, and
    /// stays with the pass while other connections run, for wanted offsets.
    void keepConnectionsForPass(Seat& seat);

    /// No more range threads start; waits for the running ones.
    void closePass();

    /// Waits for every range thread.
    void joinAll();

    /// A reader waits for `offset`; see Job::wantOffset.
    std::uint64_t wantOffset(std::uint64_t offset, bool local);
    void moveWant(std::uint64_t id, std::uint64_t offset);
    void dropWant(std::uint64_t id);

    /// A redirected connection gives back the rest of its range from `start`.
    void giveBack(std::uint64_t start, const Seat& seat);

    /// One range thread, on the scheduler's pool.
    void run() override;

private:
    void rangeLoop(Seat& seat);
    bool nextRange(Seat& seat, SegmentMap::Range& range);
    void arrangeForWants();

    JobProgress& _progress;
    const EngineSettings& _settings;
    const std::string& _sourceUrl;
    Fetch _fetch;
    // Ends every connection's waits: set with the stop request, and when the
    // job completes or its source's file changes, which end the pass.
    std::atomic<bool> _connectionStop{true};
    std::unique_ptr<Poco::ThreadPool> _pool;    // made by the first multi-connection pass
    WantedOffsets _wants;
    ConnectionBoard _board;
    std::atomic<std::uint64_t> _connectionTarget{0}; // connections a pass may run at once
    bool _passOpen = false;                     // range threads may start; job lock
    Seat* _idleSeat = nullptr;                  // the job thread's, while it waits for work; job lock
    std::mutex _idleMutex;
    std::condition_variable _idleWake;          // a range connection ended, work came, or a stop
};

} // namespace kembo::engine
