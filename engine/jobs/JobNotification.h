#pragma once

#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>

#include <string>

namespace kembo::engine {

/// What jobs and the peer exchange tell the job manager's monitor (JobMonitor).
class JobNotification : public Poco::Notification
{
public:
    enum Kind : int
    {
        RunEnded = 0,     ///< text: the job's source URL
        TrackerReport = 1 ///< text: the complete report URL
    };

    JobNotification(int kind, std::string text) : _kind(kind), _text(std::move(text)) {}

    int kind() const { return _kind; }
    const std::string& text() const { return _text; }

    /// The process-wide queue; the monitor is its only reader.
    static Poco::NotificationQueue& queue();

    /// Posts a notification to the process-wide queue.
    static void post(int kind, const std::string& text);

private:
    int _kind;
    std::string _text;
};

} // namespace kembo::engine
