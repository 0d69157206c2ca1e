#include "jobs/JobProgress.h"

#include <Poco/File.h>
#include <Poco/Logger.h>

#include <algorithm>

namespace kembo::engine {

std::optional<std::uint64_t> JobProgress::knownLength() const
{
    return _lengthKnown ? std::optional<std::uint64_t>(_totalLength) : std::nullopt;
}

void JobProgress::setLength(bool known, std::uint64_t length)
{
    _lengthKnown = false;
    _totalLength = length;
    _lengthKnown = known;
    _stored.signal();
}

std::uint64_t JobProgress::available() const
{
    return _multiple ? _segments.available() : _written.load();
}

std::uint64_t JobProgress::presentEnd(std::uint64_t offset) const
{
    if (_multiple)
        return _segments.presentEnd(offset);
    return std::max(offset, _written.load());
}

bool JobProgress::allBytesPresent() const
{
    return _lengthKnown && available() == _totalLength;
}

bool JobProgress::markStored(std::uint64_t start, std::uint64_t end)
{
    if (!_multiple)
        return true;
    if (allBytesPresent() || _segments.isPresent(start) || start == end)
        return false;
    return _segments.mark(start, end, JobStatus::COMPLETE);
}

bool JobProgress::revert(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (start == end || _segments.isPresent(start))
        return false;
    _segments.mark(start, end, JobStatus::WAIT);
    Poco::Logger& log = Poco::Logger::get("Job.revert");
    if (log.debug())
        log.debug("[" + std::to_string(start) + "," + std::to_string(end) + "]");
    return true;
}

void JobProgress::clear()
{
    _written = 0;
    _multiple = false;
    setLength(false, 0);
    _segments.clear();
    _segments.setTotal(0);
    _version.forget();
}

void JobProgress::describe(StateLine& line) const
{
    line.totalLength = _totalLength;
    line.markLengthIsReal = _lengthKnown && _totalLength == NoLength;
    line.multiple = _multiple;
    line.segmentMap = _segments.format();
    if (!_multiple)
        line.written = _written.load();
    const Validator version = validator();
    if (version.kind() == Validator::Kind::EntityTag)
        line.entityTag = version.value();
    if (version.kind() == Validator::Kind::LastModified)
        line.lastModified = version.value();
}

void JobProgress::trimDataFile(const std::string& dataPath) const
{
    Poco::File data(dataPath);
    if (data.exists() && data.getSize() > _totalLength)
        data.setSize(_totalLength);
}

void JobProgress::useStateFile(const std::string& path)
{
    if (!_stateFile || _stateFile->path() != path)
        _stateFile = std::make_unique<StateFile>(path);
}

void JobProgress::saveState(const std::string& line)
{
    if (_stateFile)
        _stateFile->save(line);
}

void JobProgress::closeStateFile()
{
    if (_stateFile)
        _stateFile->close();
}

void JobProgress::discardStateFile()
{
    if (_stateFile)
        _stateFile->discard();
}

} // namespace kembo::engine
