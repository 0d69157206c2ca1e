#pragma once

#include "jobs/SegmentMap.h"
#include "jobs/StateFile.h"
#include "jobs/StateLine.h"
#include "jobs/StoredBytesSignal.h"
#include "jobs/StoredVersion.h"
#include "jobs/Validator.h"

#include <Poco/Mutex.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kembo::engine {

/// What a job has stored of its file: the length its answers gave, the
/// segment map of a multi-connection download or the count written from
/// offset 0 by a single connection, the version the stored bytes belong to,
/// the state file that keeps it all for a later run, and the signal readers
/// of the data wait on.
///
/// The lock (`lock()`) is the job lock: it makes a decision on the map and
/// the save that follows one step, and its holders also guard the range
/// scheduler's pass. Lock order: the job lock, then the segment map's own.
///
/// Threads: lengths, counts and the signal may be read from any thread
/// without the lock (the stream server reads them while connections store);
/// members marked "under the lock" need it. Owned by its job, which outlives
/// every thread that uses it.
class JobProgress
{
public:
    static constexpr std::uint64_t NoLength = StateLine::NoLength;

    JobProgress() = default;
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;

    /// The job lock.
    Poco::FastMutex& lock() const { return _mutex; }

    /// 0 before the first answer; NoLength for an answer without one.
    std::uint64_t totalLength() const { return _totalLength; }
    bool lengthKnown() const { return _lengthKnown; }
    std::optional<std::uint64_t> knownLength() const;

    /// `length` is NoLength for an answer without one, 0 before any answer.
    /// Wakes the readers.
    void setLength(bool known, std::uint64_t length);

    bool isMultiple() const { return _multiple; }
    void setMultiple(bool multiple) { _multiple = multiple; }

    /// A single connection's bytes from offset 0.
    std::uint64_t written() const { return _written; }
    void setWritten(std::uint64_t written) { _written = written; }

    /// Bytes present without a gap from offset 0.
    std::uint64_t available() const;

    /// The end of the bytes present from `offset` on without a gap.
    std::uint64_t presentEnd(std::uint64_t offset) const;

    /// Every byte of a known length is stored. A file of unknown length never
    /// is: nothing says its end arrived.
    bool allBytesPresent() const;

    SegmentMap& segments() { return _segments; }
    const SegmentMap& segments() const { return _segments; }
    StoredVersion& version() { return _version; }
    Validator validator() const { return _version.validator(); }

    std::uint64_t storedGeneration() const { return _stored.generation(); }
    void waitForStored(std::uint64_t seen, std::chrono::milliseconds limit) const { _stored.waitPast(seen, limit); }
    void signalStored() { _stored.signal(); }

    /// Records [start, end) as stored; false when a multi-connection
    /// download has it already (or is complete), so the caller's chunk adds
    /// nothing. A single connection's count is the caller's. Under the lock.
    bool markStored(std::uint64_t start, std::uint64_t end);

    /// Frees [start, end) for another connection; false when nothing was
    /// taken back (empty, or its first byte is present). Takes the lock.
    bool revert(std::uint64_t start, std::uint64_t end);

    /// Nothing is stored, no length or version is known. Counts go before
    /// the map: the stream server reads them without the lock and must never
    /// see the cleared map's total as available bytes.
    void clear();

    /// Fills the progress fields of a state line (length, mode, map or
    /// count, version).
    void describe(StateLine& line) const;

    /// Cuts the data file at `dataPath` to the known length: bytes of a
    /// longer version beyond it go. Under the lock, or before a run.
    void trimDataFile(const std::string& dataPath) const;

    /// The state file is the one at `path` from now on. Under the lock.
    void useStateFile(const std::string& path);

    /// Writes `line` to the state file, if any. Under the lock.
    void saveState(const std::string& line);

    /// Closes the state file's handle until the next save. Under the lock.
    void closeStateFile();

    /// Deletes the state file's content. Under the lock.
    void discardStateFile();

private:
    mutable Poco::FastMutex _mutex;
    std::atomic<bool> _multiple{false};
    std::atomic<std::uint64_t> _totalLength{0};
    std::atomic<bool> _lengthKnown{false};
    std::atomic<std::uint64_t> _written{0};
    SegmentMap _segments;
    StoredVersion _version;
    StoredBytesSignal _stored;
    std::unique_ptr<StateFile> _stateFile; // under the lock
};

} // namespace kembo::engine
