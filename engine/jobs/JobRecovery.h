#pragma once

#include <cstdint>
#include <string>

namespace kembo::engine {

class JobControl;
class JobProgress;
struct EngineSettings;
struct StateLine;

/// Brings a job back from what an earlier run left in the data folder: its
/// names and paths, then the state line of its state file (source, version,
/// length, segment map or the count written from offset 0), checked against
/// the data file. A job without both files starts afresh.
///
/// Works on the job's names and progress; made for one load, before a run starts (the
/// job's constructor, or a start). Throws a POCO exception for a source URL
/// that names no data file and for a state line that cannot be the job's;
/// the job then turns it into its error text.
class JobRecovery
{
public:
    JobRecovery(JobControl& job, JobProgress& progress, const EngineSettings& settings);

    void load();

private:
    void decode(const std::string& line);
    std::uint64_t storedFromStart(const StateLine& state) const;

    JobControl& _job;
    JobProgress& _progress;
    const EngineSettings& _settings;
};

} // namespace kembo::engine
