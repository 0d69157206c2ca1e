#include "jobs/Boss.h"

#include "jobs/EngineSettings.h"
#include "jobs/INIConfiguration.h"
#include "jobs/Job.h"
#include "jobs/JobNotification.h"
#include "jobs/JobStatus.h"
#include "peers/PeerQueryAnswerer.h"
#include "peers/Peers.h"
#include "stream/WebServer.h"

#include <Poco/Activity.h>
#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Glob.h>
#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/URI.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace kembo::engine {

namespace {

// The monitor only waits for notifications, which end a wait at once; the
// timeout only bounds how late it sees a stop.
constexpr long MonitorWaitMilliseconds = 100;
// Peer queries have a thread of their own that blocks on their socket, so an
// answer leaves at once (an asker reads answers for only 100 ms). The wait
// only bounds how late that thread sees the engine close.
constexpr long QueryWaitMilliseconds = 250;

// How long a stopping monitor may still spend on tracker reports.
constexpr auto LastReportsTime = std::chrono::seconds(3);

} // namespace

struct Boss::Impl
{
    explicit Impl(Boss& owner) : boss(owner), monitorActivity(this, &Impl::monitor) {}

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

    void monitor();
    void handle(const JobNotification& notification);
    void sendTrackerReport(const std::string& reportUrl);
    void sendLastReports(Poco::AutoPtr<Poco::Notification> notification);
    std::optional<Poco::Net::DatagramSocket> openQuerySocket();
    void answerQueries();
    std::optional<std::uint64_t> completeLength(const std::string& key) const;
    void restoreJobs();

    Boss& boss;
    std::string playedUrl;
    std::optional<WebServer> server;
    Poco::AutoPtr<INIConfiguration> settings;
    std::vector<std::shared_ptr<Job>> jobs;
    mutable std::recursive_mutex lock;
    Poco::Activity<Impl> monitorActivity;
    std::set<std::string> held;
    std::thread restorer;
    std::optional<Poco::Net::DatagramSocket> querySocket;
    std::thread queryAnswering;
    std::atomic<bool> closing{false};
    bool shutDown = false;
};

void Boss::Impl::init(const std::string& programFolder)
{
    server.emplace(boss);
    EngineSettings& engineSettings = EngineSettings::instance();
    settings = engineSettings.load(programFolder);
    Poco::Logger& log = Poco::Logger::get("Boss.init");
    log.debug("Save Data to " + engineSettings.data);
    server->start();
    log.debug("HTTP server listening at " + std::to_string(server->port()));
    // Bound before anything is restored: a job this engine lists is one it
    // can be asked about.
    querySocket = openQuerySocket();
    monitorActivity.start();
    restorer = std::thread([this] { restoreJobs(); });
    if (querySocket)
        queryAnswering = std::thread([this] { answerQueries(); });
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
        if (queryAnswering.joinable())
            queryAnswering.join();
        {
            std::lock_guard guard(lock);
            clearJobs();
        }
        // Neither the server's workers nor the monitor may be waited for
        // under the lock: both take it.
        if (server)
            server->stop();
        monitorActivity.stop();
        monitorActivity.wait();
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
    jobs.push_back(std::make_shared<Job>(url, &boss));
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
    std::int32_t quota = EngineSettings::instance().maxConcurrentJob;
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
    std::int32_t quota = EngineSettings::instance().maxConcurrentJob;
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
        Peers::postReport('-', job->dataName());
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
// directory is not ours to change. Only files go; sub-folders stay.
void Boss::Impl::deleteDataFiles() const
{
    std::error_code error;
    std::filesystem::directory_iterator entries(EngineSettings::instance().data, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        if (entry.is_directory(error))
            continue;
        std::filesystem::remove(entry.path(), error);
    }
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

void Boss::Impl::monitor()
{
    Poco::NotificationQueue& queue = JobNotification::queue();
    // Every way out goes through the last reports: a stop that comes while a
    // notification is handled must not drop the reports queued behind it.
    for (;;) {
        Poco::AutoPtr<Poco::Notification> notification(queue.waitDequeueNotification(MonitorWaitMilliseconds));
        if (monitorActivity.isStopped()) {
            sendLastReports(notification);
            return;
        }
        if (auto* jobNotification = dynamic_cast<JobNotification*>(notification.get())) {
            try {
                handle(*jobNotification);
            } catch (const Poco::Exception& e) {
                Poco::Logger::get("Boss.monitor").error(e.displayText());
            } catch (const std::exception& e) {
                Poco::Logger::get("Boss.monitor").error(e.what());
            }
        }
    }
}

// Without address reuse: a second engine on this machine must not share the
// port and take half of the queries. It then answers none; its own queries
// still work, since they use a socket of their own.
std::optional<Poco::Net::DatagramSocket> Boss::Impl::openQuerySocket()
{
    try {
        std::optional<Poco::Net::DatagramSocket> socket;
        socket.emplace(Poco::Net::SocketAddress("0.0.0.0", EngineSettings::PeerQueryPort), false);
        socket->setBlocking(true);
        return socket;
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("Boss.monitor").error(e.displayText());
    }
    return std::nullopt;
}

// A flood of queries costs this thread only: the table's lock is taken for
// each lookup alone, and the answerer's rate limit bounds what is sent.
void Boss::Impl::answerQueries()
{
    PeerQueryAnswerer answerer([this](const std::string& key) {
        std::lock_guard guard(lock);
        return completeLength(key);
    });
    const Poco::Timespan wait(QueryWaitMilliseconds * 1000);
    while (!closing) {
        try {
            if (querySocket->poll(wait, Poco::Net::Socket::SELECT_READ))
                answerer.answerOne(*querySocket);
        } catch (const Poco::Exception& e) {
            Poco::Logger::get("Boss.monitor").error(e.displayText());
        } catch (const std::exception& e) {
            Poco::Logger::get("Boss.monitor").error(e.what());
        }
    }
}

// Called with the lock held, like every lookup of the table.
std::optional<std::uint64_t> Boss::Impl::completeLength(const std::string& key) const
{
    std::shared_ptr<Job> job = findJob(key);
    // A copy with bytes nobody could check is not offered to others.
    if (!job || !job->isComplete() || job->hasUncheckedBytes())
        return std::nullopt;
    return job->availableLength();
}

void Boss::Impl::handle(const JobNotification& notification)
{
    if (notification.kind() == JobNotification::TrackerReport) {
        sendTrackerReport(notification.text());
        return;
    }
    if (notification.kind() != JobNotification::RunEnded)
        return;
    std::lock_guard guard(lock);
    if (notification.text() == playedUrl)
        playedUrl.clear();
    startAutomatically();
}

// The answer body means nothing to the engine.
void Boss::Impl::sendTrackerReport(const std::string& reportUrl)
{
    Peers::sendReport(reportUrl);
}

// Shutting down lets every job go, and the "-" of each complete one is queued
// just before the monitor is told to stop. Dropping them would leave the
// tracker handing out this engine for a day, so they are still sent, within
// a bound; ends of runs no longer matter and are dropped.
void Boss::Impl::sendLastReports(Poco::AutoPtr<Poco::Notification> notification)
{
    const auto deadline = std::chrono::steady_clock::now() + LastReportsTime;
    Poco::NotificationQueue& queue = JobNotification::queue();
    if (!notification)
        notification = queue.dequeueNotification();
    for (; notification && std::chrono::steady_clock::now() < deadline; notification = queue.dequeueNotification()) {
        auto* report = dynamic_cast<JobNotification*>(notification.get());
        if (report && report->kind() == JobNotification::TrackerReport)
            sendTrackerReport(report->text());
    }
}

// Adding and holding happen under one lock so that the monitor's automatic
// start never sees a restored job before it is held.
void Boss::Impl::restoreJobs()
{
    try {
        std::set<std::string> stateFiles;
        Poco::Glob::glob(EngineSettings::instance().data + "*.log", stateFiles);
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

Boss::Boss(const std::string& programFolder) : _impl(std::make_unique<Impl>(*this))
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
    Job temporary(key, this);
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
