#include "jobs/JobRecovery.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/JobControl.h"
#include "jobs/JobProgress.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <algorithm>

namespace kembo::engine {

JobRecovery::JobRecovery(JobControl& job, JobProgress& progress, const EngineSettings& settings)
    : _job(job)
    , _progress(progress)
    , _settings(settings)
{
}

void JobRecovery::load()
{
    const std::string name = DataName::of(_job.sourceUrl());
    if (name.empty())
        throw Poco::InvalidArgumentException("Not a valid stream URI", _job.sourceUrl());
    if (!DataName::isWellFormed(name))
        throw Poco::PathSyntaxException(name);
    const std::string dataPath = Poco::Path(_settings.data + name).absolute().toString();
    const std::string statePath = dataPath + ".log";
    _job.setNames(name, dataPath, statePath);
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _progress.useStateFile(statePath);
    }
    if (!Poco::File(dataPath).exists() || !Poco::File(statePath).exists())
    {
        _job.resetJob();
        return;
    }
    const std::string line = StateFile::readFirstLine(statePath);
    if (!line.empty())
        decode(line);
    if (_progress.allBytesPresent())
        _progress.trimDataFile(dataPath);
}

void JobRecovery::decode(const std::string& line)
{
    const StateLine state = StateLine::decode(line);
    Poco::URI effective;
    try
    {
        effective = Poco::URI(state.effectiveUrl);
    }
    catch (const Poco::SyntaxException&)
    {
        throw Poco::SyntaxException("Job decode", line);
    }
    _job.setSourceUrl(state.sourceUrl);
    _job.setEffectiveUri(effective);
    // Several connections are only ever used for a file of known length.
    if (state.multiple && !state.lengthKnown())
        throw Poco::SyntaxException("Job decode", line);
    _progress.setLength(state.lengthKnown(), state.totalLength);
    _progress.version().record(state.entityTag.empty() ? Validator(Validator::Kind::LastModified, state.lastModified)
                                                 : Validator(Validator::Kind::EntityTag, state.entityTag),
                         true);
    _progress.setMultiple(state.multiple);
    // Only several connections ever take bytes from other engines; a line
    // without the attribute (as older versions wrote) holds none.
    _job.restoreUncheckedRanges(state.multiple ? state.unchecked : std::string());
    if (!state.multiple)
    {
        _progress.setWritten(storedFromStart(state));
        return;
    }
    _progress.segments().init(state.totalLength);
    if (!_progress.segments().parse(state.segmentMap))
        throw Poco::SyntaxException("Job decode", line);
}

// Single-connection progress: what the state recorded as written from
// offset 0, never more than the data file holds. Lines of earlier versions
// recorded nothing, and the data file's size was taken instead; that size
// says something only when one connection wrote the file from offset 0 (no
// map of an earlier multi-connection pass in the line, which may have left
// a full-size file with holes) and the file is not longer than the file it
// holds. Otherwise nothing counts as stored: the next run fetches it all.
std::uint64_t JobRecovery::storedFromStart(const StateLine& state) const
{
    const std::uint64_t fileSize = Poco::File(_job.dataPath()).getSize();
    if (state.written)
        return std::min(*state.written, fileSize);
    if (!state.segmentMap.empty() || (state.lengthKnown() && fileSize > state.totalLength))
        return 0;
    return fileSize;
}

} // namespace kembo::engine
