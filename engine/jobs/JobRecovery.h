#pragma once

#include <cstdint>
#include <string>

namespace kembo::engine {

class Job;
struct StateLine;

/// Brings a job back from what an earlier run left in the data folder: its
/// names and paths, then the state line of its state file (source, version,
/// length, segment map or the count written from offset 0), checked against
/// the data file. A job without both files starts afresh.
///
/// Works on the job's state; made for one load, before a run starts (the
/// job's constructor, or a start). Throws a POCO exception for a source URL
/// that names no data file and for a state line that cannot be the job's;
/// the job then turns it into its error text.
class JobRecovery
{
public:
    explicit JobRecovery(Job& job);

    void load();

private:
    void decode(const std::string& line);
    std::uint64_t storedFromStart(const StateLine& state) const;

    Job& _job;
};

} // namespace kembo::engine
