#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kembo::engine {

class Job;
struct EngineSettings;

/// The engine's job manager: owns the download jobs keyed by source URL,
/// decides which may run (at most "MaxConcurrentJob", only the played one
/// while something is played), restores jobs from state files, builds the
/// list and information texts, owns the stream server, the monitor of job
/// notifications (JobMonitor), the answering of peer queries
/// (PeerQueryService), the disk bound its jobs claim room from (DiskBound;
/// copies it evicts leave the table on the monitor's thread) and the lock
/// on the data folder (DataFolderLock). clearAll deletes only the engine's
/// own files of the data folder (shared::DataFolderFiles).
///
/// Construction loads `settings` from `programFolder` + "Kembo.ini"
/// (`programFolder` ends with '/'), starts the stream server, the peer query
/// service and the monitor and starts restoring earlier jobs in the
/// background; it throws when the settings cannot be loaded (no usable data
/// folder), and DataFolderInUseException when another engine holds the data
/// folder (DataFolderLock, held until the job manager is gone). The settings are handed down to every job and to the stream
/// server; they must outlive the job manager and are not changed by anyone
/// else while it lives.
///
/// Threads: every public operation takes the job manager's recursive lock for
/// its whole duration, so any thread may call any operation. Destruction
/// stops every job, joins their threads, stops the stream server and the
/// monitor. Operations that destroy jobs (remove, clearAll, destruction) can
/// take up to "Timeout" seconds when a connection is blocked in a read.
class Boss
{
public:
    Boss(const std::string& programFolder, EngineSettings& settings);
    ~Boss();

    Boss(const Boss&) = delete;
    Boss& operator=(const Boss&) = delete;

    /// The first job whose source URL or data name equals `key` (exactly).
    std::shared_ptr<Job> findJob(const std::string& key);

    /// An absolute http URL; failures are logged on "Boss.play".
    bool checkUrl(const std::string& url);

    bool add(const std::string& url);
    void remove(const std::string& key);
    std::string list();
    std::string info(const std::string& key);
    bool start(const std::string& url);
    void stop(const std::string& key);
    void wait(const std::string& key);
    void stopAll();
    void startAll();
    std::string localUrl(const std::string& key);
    bool play(const std::string& url);
    void clearAll();

    /// The port the stream server is bound to.
    std::uint16_t streamPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kembo::engine
