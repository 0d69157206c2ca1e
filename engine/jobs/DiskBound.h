#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kembo::engine {

class Job;
struct EngineSettings;

/// Keeps the engine's own files in the data folder (DataFolderFiles) within
/// "MaxUsingDiskSpace" while jobs download. A job claims room before its
/// data file grows: the whole length as soon as it is known (a length over
/// the bound fails the job at once), else chunk by chunk (a body without a
/// length ends at the bound). When the other files leave too little room,
/// the oldest complete copies (by their data file's last change) that
/// nobody reads and that do not run are removed first (`Job::evictCopy`);
/// the claim fails only when that cannot make room. Files of the user's in
/// the folder neither count nor are ever touched. Without a bound every
/// claim is granted.
///
/// Ownership: the job manager owns it and tells it every job it holds;
/// jobs hold it by pointer and call `claim` on their run thread.
///
/// Threads: any; claims are served one at a time. `claim` takes the locks of
/// the jobs it evicts, never the job manager's. It throws
/// Poco::DataException with the text the job fails with.
class DiskBound
{
public:
    /// `settings` ("Data", "MaxUsingDiskSpace") outlive the bound.
    explicit DiskBound(const EngineSettings& settings);

    /// A job whose copy may be evicted once complete; forgotten by itself
    /// when the job is gone.
    void track(const std::shared_ptr<Job>& job);

    /// Makes room for the data file of `job` to be `fileEnd` bytes long and
    /// answers how long it may grow without asking again (at least
    /// `fileEnd`). `lengthKnown`: `fileEnd` is the file's whole length.
    std::uint64_t claim(const Job& job, std::uint64_t fileEnd, bool lengthKnown);

private:
    /// What the engine's files other than those of `job` take.
    std::uint64_t usedBesides(const Job& job) const;

    /// Evicts the oldest copy that may go; its bytes, or 0 when none may.
    std::uint64_t evictOldest(const Job& job);

    const EngineSettings& _settings;
    std::mutex _mutex;
    std::vector<std::weak_ptr<Job>> _jobs; // guarded by _mutex
};

} // namespace kembo::engine
