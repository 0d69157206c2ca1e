#pragma once

namespace kembo::engine {

class HolderChecks;
class JobControl;
class JobProgress;
class Peers;
class RangeScheduler;
struct EngineSettings;

/// What a job's connections work on: references to the parts the job owns,
/// handed to each connection it makes. The job outlives every connection.
struct JobParts
{
    JobControl& job;
    JobProgress& progress;
    RangeScheduler& scheduler;
    HolderChecks& checks;
    Peers& peers;
    const EngineSettings& settings;
};

} // namespace kembo::engine
