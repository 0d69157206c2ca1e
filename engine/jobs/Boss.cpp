#include "jobs/Boss.h"

#include "DataFolderFiles.h"

#include "jobs/DataFolderLock.h"
#include "jobs/DiskBound.h"
#include "jobs/EngineSettings.h"
#include "jobs/INIConfiguration.h"
#include "jobs/Job.h"
#include "jobs/JobMonitor.h"
#include "jobs/JobStatus.h"
#include "peers/PeerQueryService.h"
#include "peers/Peers.h"
#include "stream/WebServer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Glob.h>
#include <Poco/Logger.h>
#include <Poco/URI.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kembo::engine {

struct Boss::Impl
{
    Impl(Boss& owner, EngineSettings& engineSettings)
        : boss(owner), settings(engineSettings), diskBound(settings), monitor(settings, [this](const std::string& url) { runEnded(url); })
    {
    }

    void init(const std::string& programFolder);
    void shutdown() noexcept;

    std::shared_ptr<Job> findJob(const std::string& key) const;
    std::shared_ptr<Job> hold(const std::string& key);
    bool add(const std::string& url);
    bool start(const std::string& url);
    void startAutomatically();
    void clearJobs();
    void deleteDataFiles() const;
    void release(std::shared_ptr<Job>& job);
    std::string infoText(Job& job);

    void runEnded(const std::string& url);
    std::optional<std::uint64_t> completeLength(const std::string& key) const;
    void restoreJobs();

    Boss& boss;
    EngineSettings& settings;
    std::optional<DataFolderLock> folderLock;
    DiskBound diskBound;
    std::string playedUrl;
    std::optional<WebServer> server;
    Poco::AutoPtr<INIConfiguration> configuration;
    std::vector<std::shared_ptr<Job>> jobs;
    mutable std::recursive_mutex lock;
    JobMonitor monitor;
    std::set<std::string> held;
    std::thread restorer;
    std::optional<PeerQueryService> queries;
    std::atomic<bool> closing{false};
    bool shutDown = false;
};

void Boss::Impl::init(const std::string& programFolder)
{
    server.emplace([this](const std::string& key) { return findJob(key); }, settings);
    configuration = settings.load(programFolder);
    Poco::Logger& log = Poco::Logger::get("Boss.init");
    // Before anything reads, writes or deletes there.
    folderLock.emplace(settings.data);
    log.debug("Save Data to " + settings.data);
    server->start();
    log.debug("HTTP server listening at " + std::to_string(server->port()));
    // Bound before anything is restored: a job this engine lists is one it
    // can be asked about. A flood of queries costs the service's thread only:
    // the table's lock is taken for each lookup alone.
    queries.emplace([this](const std::string& key) {
        std::lock_guard guard(lock);
        return completeLength(key);
    });
    monitor.start();
    restorer = std::thread([this] { restoreJobs(); });
    queries->start();
}

// Runs from the destructor and after a failed construction, so every step
// copes with the parts that never started.
void Boss::Impl::shutdown() noexcept
{
    if (shutDown)
        return;
    shutDown = true;
    closing = true;
    try {
        if (restorer.joinable())
            restorer.join();
        if (queries)
            queries->stop();
        {
            std::lock_guard guard(lock);
            clearJobs();
        }
        // Neither the server's workers nor the monitor may be waited for
        // under the lock: both take it.
        if (server)
            server->stop();
        monitor.stop();
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("Boss.init").error(e.displayText());
    } catch (const std::exception& e) {
        Poco::Logger::get("Boss.init").error(e.what());
    }
}

std::shared_ptr<Job> Boss::Impl::findJob(const std::string& key) const
{
    std::lock_guard guard(lock);
    for (const auto& job : jobs) {
        if (job->sourceUrl() == key || job->dataName() == key)
            return job;
    }
    return nullptr;
}

// The job for `key`, which joins the held set when there is one.
std::shared_ptr<Job> Boss::Impl::hold(const std::string& key)
{
    std::lock_guard guard(lock);
    std::shared_ptr<Job> job = findJob(key);
    if (job)
        held.insert(key);
    return job;
}

bool Boss::Impl::add(const std::string& url)
{
    std::lock_guard guard(lock);
    if (!boss.checkUrl(url))
        return false;
    if (findJob(url))
        return true;
    auto job = std::make_shared<Job>(url, settings);
    job->limitBy(diskBound);
    diskBound.track(job);
    jobs.push_back(std::move(job));
    return true;
}

bool Boss::Impl::start(const std::string& url)
{
    std::lock_guard guard(lock);
    if (!add(url))
        return false;
    held.erase(url);
    std::shared_ptr<Job> job = findJob(url);
    if (!playedUrl.empty())
        return playedUrl == url ? job->startJob() : true;
    std::int32_t quota = settings.maxConcurrentJob;
    for (const auto& other : jobs) {
        if (quota <= 0)
            break;
        if (other->isRunning())
            --quota;
    }
    if (quota <= 0)
        return true;
    return job->startJob();
}

void Boss::Impl::startAutomatically()
{
    std::lock_guard guard(lock);
    if (!playedUrl.empty())
        return;
    std::int32_t quota = settings.maxConcurrentJob;
    for (const auto& job : jobs) {
        if (quota <= 0)
            break;
        if (job->isRunning()) {
            --quota;
            continue;
        }
        if (held.count(job->sourceUrl()) || job->status() != JobStatus::WAIT)
            continue;
        job->startJob();
        --quota;
    }
}

// A stream response may still hold the job: asking the run to stop makes a
// waiting response end, and waiting for the run keeps its threads from
// writing into the data folder after the job left the table. A job that is
// not running has no run to stop (stopJob would only report a run end).
// Once a complete job has left the table this engine no longer serves its
// data, so the tracker hears "-" (a temporary job of info never gets here).
void Boss::Impl::release(std::shared_ptr<Job>& job)
{
    if (job->isRunning())
        job->stopJob();
    job->waitForRun();
    if (job->isComplete())
        Peers::postReport('-', job->dataName(), settings);
    job.reset();
}

void Boss::Impl::clearJobs()
{
    playedUrl.clear();
    while (!jobs.empty()) {
        release(jobs.back());
        jobs.pop_back();
    }
    held.clear();
}

// By full path: the engine lives in the client's process, whose current
// directory is not ours to change. The data folder is the user's choice and
// may hold anything: only the engine's own files go (DataFolderFiles).
void Boss::Impl::deleteDataFiles() const
{
    for (const shared::DataFolderFiles::Entry& entry : shared::DataFolderFiles::list(settings.data))
        ::unlink(entry.path.c_str());
}

std::string Boss::Impl::infoText(Job& job)
{
    JobStatus status = job.status();
    if (status == JobStatus::WAIT && held.count(job.sourceUrl()))
        status = JobStatus::STOP;
    return job.dataPath() + "\n" + std::to_string(job.availableLength()) + "\n" +
           std::to_string(job.totalLength()) + "\n" + statusWord(status) + "\n" + std::to_string(job.speed()) +
           "\n" + job.errorText();
}

// Called with the lock held, like every lookup of the table.
std::optional<std::uint64_t> Boss::Impl::completeLength(const std::string& key) const
{
    std::shared_ptr<Job> job = findJob(key);
    // Only what the stream server would give a peer is offered.
    if (!job || !job->servableToPeers())
        return std::nullopt;
    return job->availableLength();
}

// A run's end frees its place: the next waiting job may start. A copy
// evicted to make room for another leaves the table here, where the lock
// may be taken (the evicting job's thread may not take it).
void Boss::Impl::runEnded(const std::string& url)
{
    std::lock_guard guard(lock);
    if (url == playedUrl)
        playedUrl.clear();
    if (std::shared_ptr<Job> job = findJob(url); job && job->wasEvicted() && !job->isRunning())
        boss.remove(url);
    startAutomatically();
}

// Adding and holding happen under one lock so that the monitor's automatic
// start never sees a restored job before it is held.
void Boss::Impl::restoreJobs()
{
    try {
        std::set<std::string> stateFiles;
        Poco::Glob::glob(settings.data + "*.log", stateFiles);
        for (const std::string& path : stateFiles) {
            if (closing)
                return;
            std::string url;
            std::ifstream(path) >> url;
            std::lock_guard guard(lock);
            if (add(url))
                held.insert(url);
        }
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("Boss.init").error(e.displayText());
    } catch (const std::exception& e) {
        Poco::Logger::get("Boss.init").error(e.what());
    }
}

Boss::Boss(const std::string& programFolder, EngineSettings& settings)
    : _impl(std::make_unique<Impl>(*this, settings))
{
    // Initialised only once _impl is set: the stream server's workers call
    // back into this object as soon as it listens.
    try {
        _impl->init(programFolder);
    } catch (...) {
        _impl->shutdown();
        throw;
    }
}

Boss::~Boss()
{
    _impl->shutdown();
}

std::shared_ptr<Job> Boss::findJob(const std::string& key)
{
    return _impl->findJob(key);
}

bool Boss::checkUrl(const std::string& url)
{
    try {
        const Poco::URI uri(url);
        if (!uri.empty() && (uri.getScheme() == "http" || uri.getScheme() == "https"))
            return true;
        throw Poco::InvalidArgumentException("URI", url);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("Boss.play").error(e.displayText());
    }
    return false;
}

bool Boss::add(const std::string& url)
{
    return _impl->add(url);
}

void Boss::remove(const std::string& key)
{
    std::lock_guard guard(_impl->lock);
    std::shared_ptr<Job> job = _impl->findJob(key);
    if (!job)
        return;
    _impl->held.erase(key);
    std::erase(_impl->jobs, job);
    _impl->release(job);
}

std::string Boss::list()
{
    std::lock_guard guard(_impl->lock);
    std::string text;
    for (const auto& job : _impl->jobs)
        text += job->sourceUrl() + "\n";
    return text;
}

std::string Boss::info(const std::string& key)
{
    std::lock_guard guard(_impl->lock);
    if (std::shared_ptr<Job> job = _impl->findJob(key))
        return _impl->infoText(*job);
    Job temporary(key, _impl->settings);
    return _impl->infoText(temporary);
}

bool Boss::start(const std::string& url)
{
    return _impl->start(url);
}

void Boss::stop(const std::string& key)
{
    std::lock_guard guard(_impl->lock);
    if (std::shared_ptr<Job> job = _impl->hold(key))
        job->stopJob();
}

// Holds the lock for the whole run on purpose (nothing may start or change
// meanwhile); the run itself never needs the lock, so it always ends.
void Boss::wait(const std::string& key)
{
    std::lock_guard guard(_impl->lock);
    if (std::shared_ptr<Job> job = _impl->hold(key))
        job->waitForRun();
}

void Boss::stopAll()
{
    std::lock_guard guard(_impl->lock);
    _impl->playedUrl.clear();
    for (const auto& job : _impl->jobs) {
        _impl->held.insert(job->sourceUrl());
        job->stopJob();
    }
}

void Boss::startAll()
{
    _impl->startAutomatically();
}

std::string Boss::localUrl(const std::string& key)
{
    std::lock_guard guard(_impl->lock);
    std::shared_ptr<Job> job = _impl->findJob(key);
    if (!job)
        return {};
    return "http://localhost:" + std::to_string(streamPort()) + "/" + job->dataName();
}

bool Boss::play(const std::string& url)
{
    std::lock_guard guard(_impl->lock);
    if (!checkUrl(url))
        return false;
    std::string& played = _impl->playedUrl;
    if (played == url)
        return true;
    if (!played.empty()) {
        const std::string previous = played;
        played = url;
        _impl->held.insert(previous);
        if (std::shared_ptr<Job> job = _impl->findJob(previous))
            job->stopJob();
    } else {
        for (const auto& job : _impl->jobs) {
            if (job->sourceUrl() != url)
                job->stopJob();
        }
    }
    played = url;
    return _impl->start(url);
}

void Boss::clearAll()
{
    std::lock_guard guard(_impl->lock);
    _impl->clearJobs();
    _impl->deleteDataFiles();
}

std::uint16_t Boss::streamPort() const
{
    return _impl->server->port();
}

} // namespace kembo::engine
