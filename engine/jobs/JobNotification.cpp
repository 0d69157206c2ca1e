#include "jobs/JobNotification.h"

namespace kembo::engine {

namespace {

// Made when the module is loaded, so that no job thread ever races to create it.
Poco::NotificationQueue theQueue;

} // namespace

Poco::NotificationQueue& JobNotification::queue()
{
    return theQueue;
}

void JobNotification::post(int kind, const std::string& text)
{
    theQueue.enqueueNotification(new JobNotification(kind, text));
}

} // namespace kembo::engine
