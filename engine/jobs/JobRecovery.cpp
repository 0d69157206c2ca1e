#include "jobs/JobRecovery.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/Job.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <algorithm>

namespace kembo::engine {

JobRecovery::JobRecovery(Job& job)
    : _job(job)
{
}

void JobRecovery::load()
{
    const std::string name = DataName::of(_job._sourceUrl);
    if (name.empty())
        throw Poco::InvalidArgumentException("Not a valid stream URI", _job._sourceUrl);
    if (!DataName::isWellFormed(name))
        throw Poco::PathSyntaxException(name);
    const std::string dataPath = Poco::Path(EngineSettings::instance().data + name).absolute().toString();
    const std::string statePath = dataPath + ".log";
    {
        Poco::FastMutex::ScopedLock lock(_job._textMutex);
        _job._dataName = name;
        _job._dataPath = dataPath;
        _job._statePath = statePath;
    }
    {
        Poco::FastMutex::ScopedLock lock(_job._mutex);
        if (!_job._stateFile || _job._stateFile->path() != statePath)
            _job._stateFile = std::make_unique<StateFile>(statePath);
    }
    if (!Poco::File(dataPath).exists() || !Poco::File(statePath).exists())
    {
        _job.resetJob();
        return;
    }
    const std::string line = StateFile::readFirstLine(statePath);
    if (!line.empty())
        decode(line);
    if (_job.allBytesPresent())
        _job.trimDataFile();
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
    _job._sourceUrl = state.sourceUrl;
    {
        Poco::FastMutex::ScopedLock lock(_job._textMutex);
        _job._effectiveUrl = effective;
    }
    // Several connections are only ever used for a file of known length.
    if (state.multiple && !state.lengthKnown())
        throw Poco::SyntaxException("Job decode", line);
    _job.setLength(state.lengthKnown(), state.totalLength);
    _job._version.record(state.entityTag.empty() ? Validator(Validator::Kind::LastModified, state.lastModified)
                                                 : Validator(Validator::Kind::EntityTag, state.entityTag),
                         true);
    _job._multiple = state.multiple;
    if (!state.multiple)
    {
        _job._written = storedFromStart(state);
        return;
    }
    _job._segments.init(state.totalLength);
    if (!_job._segments.parse(state.segmentMap))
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
