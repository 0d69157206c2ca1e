#pragma once

#include <Poco/Activity.h>
#include <Poco/AutoPtr.h>
#include <Poco/Notification.h>

#include <functional>
#include <string>

namespace kembo::engine {

class JobNotification;
struct EngineSettings;

/// The engine's notification loop: takes what jobs post to the notification
/// queue (JobNotification), sends the tracker reports and hands the end of
/// each run to `runEnded`, which the job manager uses to start the next job.
///
/// Threads: its own activity. `runEnded` runs on it and may take the job
/// manager's lock; `stop` must therefore not be called under that lock.
/// `stop` sends the tracker reports still queued (within about 3 s; ends of
/// runs are dropped) and returns when the loop has ended. Errors of one
/// notification are logged on "Boss.monitor" and never end the loop.
class JobMonitor
{
public:
    using RunEnded = std::function<void(const std::string& sourceUrl)>;

    /// `settings` ("P2P" and the tracker's) outlive the monitor.
    JobMonitor(const EngineSettings& settings, RunEnded runEnded);
    ~JobMonitor();

    JobMonitor(const JobMonitor&) = delete;
    JobMonitor& operator=(const JobMonitor&) = delete;

    void start();
    void stop();

private:
    void monitor();
    void handle(const JobNotification& notification);
    void sendLastReports(Poco::AutoPtr<Poco::Notification> notification);

    const EngineSettings& _settings;
    RunEnded _runEnded;
    Poco::Activity<JobMonitor> _activity;
};

} // namespace kembo::engine
