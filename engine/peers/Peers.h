#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kembo::engine {

/// A job's source list: the URLs its connections may fetch ranges from. The
/// job's own URL comes first (addPeer); discovery of engines holding the same
/// data runs once, on the first peek. Handed out in rotation.
///
/// Threads: any job thread may call any member; the list is guarded by a
/// reader/writer lock.
class Peers
{
public:
    explicit Peers(std::string dataName);

    /// The next source in rotation, or "" when the list is empty. The first
    /// call runs discovery (a second thread arriving meanwhile gets the first
    /// source without waiting).
    std::string peek();

    /// Appends the URL unless present.
    void addPeer(const std::string& url);

    /// Erases every entry equal to the URL; the rotation position stays.
    void remove(const std::string& url);

    const std::string& dataName() const { return _dataName; }

    /// A copy of the list, for tests and diagnostics.
    std::vector<std::string> sources() const;

private:
    /// Runs discovery unless done; false when the write lock could not be
    /// taken within 1 ms (another thread discovers or edits the list).
    bool tryDiscover();

    /// Finds engines holding the same data (appending their stream URLs with
    /// appendSource) and marks the discovery done. Runs once per list, with
    /// the write lock held, before the rotation starts.
    void discover();

    /// Appends the URL unless present; true when appended. Write lock held.
    bool appendSource(const std::string& url);

    std::atomic<bool> _discovered{false};
    std::atomic<std::uint32_t> _nextIndex{0};
    std::vector<std::string> _sources;
    mutable std::shared_timed_mutex _lock;
    std::string _dataName;
};

} // namespace kembo::engine
