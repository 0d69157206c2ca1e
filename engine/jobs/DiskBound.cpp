#include "jobs/DiskBound.h"

#include "DataFolderFiles.h"
#include "jobs/EngineSettings.h"
#include "jobs/Job.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <sys/stat.h>

namespace kembo::engine {

namespace {

constexpr std::uint64_t Megabyte = 1024 * 1024;

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + Megabyte - 1) / Megabyte) + " MB";
}

std::string boundText(std::uint64_t bound)
{
    return "the data folder's bound of " + megabytes(bound) + " (MaxUsingDiskSpace)";
}

// Bytes of a regular file (by lstat), with its last change; 0 when missing.
std::uint64_t sizeOf(const std::string& path, std::int64_t* changed = nullptr)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    if (changed)
        *changed = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace

DiskBound::DiskBound(const EngineSettings& settings)
    : _settings(settings)
{
}

void DiskBound::track(const std::shared_ptr<Job>& job)
{
    std::lock_guard guard(_mutex);
    std::erase_if(_jobs, [](const std::weak_ptr<Job>& known) { return known.expired(); });
    _jobs.push_back(job);
}

std::uint64_t DiskBound::claim(const Job& job, std::uint64_t fileEnd, bool lengthKnown)
{
    if (!_settings.maxUsingDiskSpace)
        return UINT64_MAX;
    const std::uint64_t bound = *_settings.maxUsingDiskSpace;
    if (fileEnd > bound)
    {
        throw Poco::DataException(lengthKnown ? "The file is " + megabytes(fileEnd) + ", more than " + boundText(bound)
                                              : "The answer went past " + boundText(bound) + " at byte " +
                                                    std::to_string(fileEnd) + "; the rest is not stored");
    }
    std::lock_guard guard(_mutex);
    std::uint64_t used = usedBesides(job);
    while (used + fileEnd > bound)
    {
        const std::uint64_t freed = evictOldest(job);
        if (freed == 0)
            throw Poco::DataException("Other downloads take " + megabytes(used) + " of " + boundText(bound) +
                                      ": no room for " + megabytes(fileEnd) + " more");
        used -= std::min(used, freed);
    }
    return bound - used;
}

std::uint64_t DiskBound::usedBesides(const Job& job) const
{
    // By name: the job's paths are absolute, the folder's may not be.
    const std::string dataPath = _settings.data + job.dataName();
    const std::string statePath = dataPath + ".log";
    std::uint64_t used = 0;
    for (const shared::DataFolderFiles::Entry& entry : shared::DataFolderFiles::list(_settings.data))
    {
        if (entry.path != dataPath && entry.path != statePath)
            used += entry.size;
    }
    return used;
}

std::uint64_t DiskBound::evictOldest(const Job& job)
{
    struct Candidate
    {
        std::int64_t changed = 0;
        std::shared_ptr<Job> job;
    };
    std::vector<Candidate> candidates;
    for (const std::weak_ptr<Job>& known : _jobs)
    {
        std::shared_ptr<Job> other = known.lock();
        if (!other || other.get() == &job || !other->isComplete() || other->isRunning())
            continue;
        Candidate candidate{0, other};
        sizeOf(other->dataPath(), &candidate.changed);
        candidates.push_back(std::move(candidate));
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.changed < b.changed; });
    for (const Candidate& candidate : candidates)
    {
        const std::uint64_t bytes = sizeOf(candidate.job->dataPath()) + sizeOf(candidate.job->statePath());
        if (!candidate.job->evictCopy("Removed to make room for " + job.sourceUrl() + " within " +
                                      boundText(*_settings.maxUsingDiskSpace)))
            continue;
        Poco::Logger::get("Boss.disk").information("Removed " + candidate.job->sourceUrl() + " (" +
                                                   std::to_string(bytes) + " bytes) to make room for " +
                                                   job.sourceUrl());
        return std::max<std::uint64_t>(bytes, 1);
    }
    return 0;
}

} // namespace kembo::engine
