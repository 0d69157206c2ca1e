#include "shell/mainwindow/ListFetchJob.h"

#include "service/StartTimeline.h"
#include "browse/ListFetch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>

namespace kembo::client {

ListFetchJob::ListFetchJob(std::string address, int pauseMs)
    : m_address(std::move(address))
    , m_pauseMs(pauseMs)
{
}

std::shared_ptr<ListFetchJob> ListFetchJob::start(std::string address, std::string programFolder, int pauseMs)
{
    std::shared_ptr<ListFetchJob> job(new ListFetchJob(std::move(address), pauseMs));
    StartTimeline::mark("list fetch starts");
    std::thread([job, folder = std::move(programFolder)] {
        const int pageCount = ListFetch::run(job->m_address, folder, job->m_pauseMs);
        StartTimeline::mark("list fetched");
        QMetaObject::invokeMethod(qApp, [job, pageCount] { job->finish(pageCount); }, Qt::QueuedConnection);
    }).detach();
    return job;
}

void ListFetchJob::whenDone(Handler handler)
{
    if (m_done)
    {
        handler(m_pageCount);
        return;
    }
    m_handler = std::move(handler);
}

void ListFetchJob::finish(int pageCount)
{
    m_done = true;
    m_pageCount = pageCount;
    Handler handler;
    std::swap(handler, m_handler);
    if (handler)
        handler(pageCount);
}

} // namespace kembo::client
