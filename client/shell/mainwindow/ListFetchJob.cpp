#include "shell/mainwindow/ListFetchJob.h"

#include "service/StartTimeline.h"
#include "browse/ListFetch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <thread>

namespace kembo::client {

namespace {

std::atomic<std::uint64_t> jobsMade{0};

} // namespace

ListFetchJob::ListFetchJob(std::string address, std::string programFolder, int pauseMs)
    : m_address(std::move(address))
    , m_programFolder(std::move(programFolder))
    , m_answerPath(ListFetch::answerPath(m_programFolder, ++jobsMade))
    , m_pauseMs(pauseMs)
{
}

ListFetchJob::~ListFetchJob()
{
    std::remove(m_answerPath.c_str());
}

std::shared_ptr<ListFetchJob> ListFetchJob::start(std::string address, std::string programFolder, int pauseMs)
{
    std::shared_ptr<ListFetchJob> job(new ListFetchJob(std::move(address), std::move(programFolder), pauseMs));
    StartTimeline::mark("list fetch starts");
    std::thread([job] {
        const int pageCount = ListFetch::fetchInto(job->m_address, job->m_answerPath, job->m_pauseMs);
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

bool ListFetchJob::install()
{
    return m_done && ListFetch::install(m_answerPath, m_programFolder);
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
