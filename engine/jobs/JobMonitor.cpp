#include "jobs/JobMonitor.h"

#include "jobs/JobNotification.h"
#include "peers/Peers.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <chrono>

namespace kembo::engine {

namespace {

// The monitor only waits for notifications, which end a wait at once; the
// timeout only bounds how late it sees a stop.
constexpr long MonitorWaitMilliseconds = 100;

// How long a stopping monitor may still spend on tracker reports.
constexpr auto LastReportsTime = std::chrono::seconds(3);

} // namespace

JobMonitor::JobMonitor(const EngineSettings& settings, RunEnded runEnded)
    : _settings(settings)
    , _runEnded(std::move(runEnded))
    , _activity(this, &JobMonitor::monitor)
{
}

JobMonitor::~JobMonitor()
{
    try
    {
        stop();
    }
    catch (...)
    {
        Poco::Logger::get("Boss.monitor").error("Unexpected error while the monitor stopped");
    }
}

void JobMonitor::start()
{
    _activity.start();
}

void JobMonitor::stop()
{
    _activity.stop();
    _activity.wait();
}

void JobMonitor::monitor()
{
    Poco::NotificationQueue& queue = JobNotification::queue();
    // Every way out goes through the last reports: a stop that comes while a
    // notification is handled must not drop the reports queued behind it.
    for (;;)
    {
        Poco::AutoPtr<Poco::Notification> notification(queue.waitDequeueNotification(MonitorWaitMilliseconds));
        if (_activity.isStopped())
        {
            sendLastReports(notification);
            return;
        }
        if (auto* jobNotification = dynamic_cast<JobNotification*>(notification.get()))
        {
            try
            {
                handle(*jobNotification);
            }
            catch (const Poco::Exception& error)
            {
                Poco::Logger::get("Boss.monitor").error(error.displayText());
            }
            catch (const std::exception& error)
            {
                Poco::Logger::get("Boss.monitor").error(error.what());
            }
        }
    }
}

// The answer body of a tracker report means nothing to the engine.
void JobMonitor::handle(const JobNotification& notification)
{
    if (notification.kind() == JobNotification::TrackerReport)
    {
        Peers::sendReport(notification.text(), _settings);
        return;
    }
    if (notification.kind() == JobNotification::RunEnded)
        _runEnded(notification.text());
}

// Shutting down lets every job go, and the "-" of each complete one is queued
// just before the monitor is told to stop. Dropping them would leave the
// tracker handing out this engine for a day, so they are still sent, within
// a bound; ends of runs no longer matter and are dropped.
void JobMonitor::sendLastReports(Poco::AutoPtr<Poco::Notification> notification)
{
    const auto deadline = std::chrono::steady_clock::now() + LastReportsTime;
    Poco::NotificationQueue& queue = JobNotification::queue();
    if (!notification)
        notification = queue.dequeueNotification();
    for (; notification && std::chrono::steady_clock::now() < deadline; notification = queue.dequeueNotification())
    {
        auto* report = dynamic_cast<JobNotification*>(notification.get());
        if (report && report->kind() == JobNotification::TrackerReport)
            Peers::sendReport(report->text(), _settings);
    }
}

} // namespace kembo::engine
