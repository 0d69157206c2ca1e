#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kembo::engine {

/// Tells the readers of a job's data (the stream server's waiting responses)
/// that something they wait for may have changed: bytes were stored, the
/// file's length became known, the run ended or was asked to stop. A reader
/// notes the generation, looks at the job, and then waits for a generation
/// past the one it noted, so that no signal between its look and its wait is
/// lost.
///
/// Threads: every member may be called from any thread; `signal` never
/// blocks for longer than the lock's own hold. Nothing throws.
class StoredBytesSignal
{
public:
    std::uint64_t generation() const;

    /// Wakes every waiter.
    void signal();

    /// Waits until the generation differs from `seen` or `limit` has passed;
    /// true when it differs.
    bool waitPast(std::uint64_t seen, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::uint64_t _generation = 0;
};

} // namespace kembo::engine
