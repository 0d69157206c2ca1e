#include "jobs/Job.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/HostRules.h"
#include "jobs/JobNotification.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace kembo::engine {

namespace {

using Poco::Logger;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

const char* const FirstAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
const char* const RangeAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727";

// The worker pool's bounds; the job's own thread is one more connection.
constexpr int PoolMinThreads = 2;
constexpr int PoolMaxThreads = 16;
constexpr int PoolIdleSeconds = 60;
constexpr long RetryPauseMs = 500;

const EngineSettings& settings()
{
    return EngineSettings::instance();
}

Poco::Timespan connectionTimeout()
{
    return Poco::Timespan(std::max(settings().timeout, 0), 0);
}

std::string targetOf(const Poco::URI& uri)
{
    const std::string target = uri.getPathAndQuery();
    return target.empty() ? "/" : target;
}

HTTPRequest firstRequest(const Poco::URI& uri)
{
    HTTPRequest request(HTTPRequest::HTTP_GET, targetOf(uri), HTTPRequest::HTTP_1_1);
    request.set("Accept", "*/*");
    request.set("Referer", uri.toString());
    request.set("Host", uri.getHost());
    request.set("User-Agent", FirstAgent);
    HostRules::apply(request, settings().siteList);
    return request;
}

HTTPRequest rangeRequest(const Poco::URI& uri, const std::string& referer, std::uint64_t start)
{
    HTTPRequest request(HTTPRequest::HTTP_GET, targetOf(uri), HTTPRequest::HTTP_1_1);
    request.set("Referer", referer);
    request.set("Host", uri.getHost());
    request.set("User-Agent", RangeAgent);
    request.set("Range", "bytes=" + std::to_string(start) + "-");
    HostRules::apply(request, settings().siteList);
    return request;
}

// 2xx, and a type other than exactly "text/html" (an absent type counts as it).
bool isUsable(const HTTPResponse& response)
{
    const int status = response.getStatus();
    return status >= 200 && status < 300 && response.get("Content-Type", "text/html") != "text/html";
}

bool isRedirect(int status)
{
    return status == HTTPResponse::HTTP_MOVED_PERMANENTLY || status == HTTPResponse::HTTP_FOUND ||
           status == HTTPResponse::HTTP_SEE_OTHER;
}

template <class Message>
std::string wireHead(const Message& message)
{
    std::ostringstream head;
    message.write(head);
    return head.str();
}

std::string spanText(std::uint64_t start, std::uint64_t end, const std::string& source)
{
    return "[" + std::to_string(start) + "," + std::to_string(end) + "]#" + source;
}

// "bytes S-E/T" or "bytes S-E/*": S, and T when it is a number.
bool parseContentRange(const std::string& value, std::uint64_t& first, std::optional<std::uint64_t>& total)
{
    const std::string unit = "bytes ";
    if (value.size() <= unit.size() || Poco::icompare(value.substr(0, unit.size()), unit) != 0)
        return false;
    const std::string spec = Poco::trim(value.substr(unit.size()));
    const auto dash = spec.find('-');
    const auto slash = spec.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    Poco::UInt64 number = 0;
    if (!Poco::NumberParser::tryParseUnsigned64(spec.substr(0, dash), number))
        return false;
    first = number;
    const std::string length = spec.substr(slash + 1);
    if (length == "*")
        return true;
    if (!Poco::NumberParser::tryParseUnsigned64(length, number))
        return false;
    total = number;
    return true;
}

} // namespace

Job::Job(const std::string& sourceUrl, Boss* owner)
    : _owner(owner)
    , _sourceUrl(sourceUrl)
    , _dataName(DataName::of(sourceUrl))
    , _peers(_dataName)
{
    recover();
}

Job::~Job()
{
    try
    {
        requestStop();
        waitForRunThread();
        if (_pool)
            _pool->joinAll();
    }
    catch (...)
    {
        Logger::get("Job.starter").error("Unexpected error while a job was destroyed");
    }
}

const std::string& Job::sourceUrl() const
{
    return _sourceUrl;
}

std::string Job::dataName() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _dataName;
}

std::string Job::dataPath() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _dataPath;
}

std::string Job::statePath() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _statePath;
}

std::string Job::errorText() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _errorText;
}

std::string Job::effectiveUrl() const
{
    return effectiveUri().toString();
}

Poco::URI Job::effectiveUri() const
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _effectiveUrl;
}

void Job::setErrorText(const std::string& text)
{
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _errorText = text;
}

std::uint64_t Job::totalLength() const
{
    return _totalLength;
}

std::uint64_t Job::availableLength() const
{
    return _multiple ? _segments.available() : _written.load();
}

bool Job::isComplete() const
{
    const std::uint64_t total = _totalLength;
    const std::uint64_t available = availableLength();
    return total != 0 ? available == total : available != 0;
}

bool Job::isRunning() const
{
    return _running;
}

bool Job::stopRequested() const
{
    return _stopRequest;
}

bool Job::isMultiple() const
{
    return _multiple;
}

JobStatus Job::status() const
{
    if (!errorText().empty())
        return JobStatus::FAILED;
    if (isComplete())
        return JobStatus::COMPLETE;
    if (_stopRequest)
        return JobStatus::WAIT;
    if (_running)
        return JobStatus::START;
    return JobStatus::FAILED;
}

std::int32_t Job::speed()
{
    Poco::Timestamp::TimeDiff elapsed = 0;
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        elapsed = _runClock.elapsed();
    }
    if (elapsed <= 0)
        return 0;
    const std::uint64_t available = availableLength();
    std::ostringstream line;
    line << available << " / " << elapsed << " = " << static_cast<double>(available) / static_cast<double>(elapsed)
         << "MB/s";
    Logger::get("Job.speed").information(line.str());
    return static_cast<std::int32_t>(_received * 1000 / static_cast<std::uint64_t>(elapsed));
}

bool Job::startJob()
{
    Poco::FastMutex::ScopedLock lock(_controlMutex);
    if (_running)
        return true;
    if (isComplete())
    {
        jobEnded();
        return true;
    }
    if (!recover())
    {
        jobEnded();
        return false;
    }
    // The previous run clears the running state just before it posts its end;
    // its thread may still be returning.
    waitForRunThread();
    _stopRequest = false;
    _stopEvent.reset();
    _running = true;
    {
        std::lock_guard lock(_runMutex);
        _runThreadActive = true;
    }
    try
    {
        Poco::ThreadPool::defaultPool().start(_activity);
    }
    catch (const Poco::Exception& error)
    {
        {
            std::lock_guard lock(_runMutex);
            _runThreadActive = false;
        }
        _running = false;
        requestStop();
        Logger::get("Job.starter").error(error.displayText());
        return false;
    }
    return true;
}

void Job::stopJob()
{
    if (_running)
    {
        requestStop();
        return;
    }
    jobEnded();
}

void Job::waitForRun()
{
    waitForRunThread();
}

void Job::waitForRunThread()
{
    std::unique_lock lock(_runMutex);
    _runThreadEnded.wait(lock, [this] { return !_runThreadActive; });
}

void Job::requestStop()
{
    _stopRequest = true;
    _stopEvent.set();
}

void Job::jobEnded()
{
    if (isComplete())
        _peers.reportComplete();
    JobNotification::post(JobNotification::RunEnded, _sourceUrl);
}

std::string Job::encode() const
{
    StateLine line;
    line.sourceUrl = _sourceUrl;
    line.effectiveUrl = effectiveUrl();
    line.totalLength = _totalLength;
    line.multiple = _multiple;
    line.segmentMap = _segments.format();
    return line.encode();
}

// ---- the run ----------------------------------------------------------------

// After the notification under the lock the thread no longer touches the job,
// so whoever waits for it may destroy the job at once.
void Job::runActivity()
{
    starter();
    std::lock_guard lock(_runMutex);
    _runThreadActive = false;
    _runThreadEnded.notify_all();
}

void Job::starter()
{
    Logger& log = Logger::get("Job.starter");
    try
    {
        _rangeSuccess = false;
        {
            Poco::FastMutex::ScopedLock lock(_textMutex);
            _runClock.start();
        }
        bool retried = false;
        while (runPass(retried))
            retried = true;
        // A run that ends by itself short of a known length is FAILED in any
        // case; without a text nobody could tell why (every source failed or
        // ran dry, or the file changed under the download).
        const bool knownLength = _totalLength != 0 && _totalLength != NoLength;
        if (!_stopRequest && knownLength && !isComplete() && errorText().empty())
        {
            const Poco::DataException error("Sources ended at byte " + std::to_string(availableLength()) + " of " +
                                            std::to_string(_totalLength));
            log.error(error.displayText());
            setErrorText(error.displayText());
        }
        if (log.debug())
            log.debug("Exiting... " + encode());
    }
    catch (const std::exception& error)
    {
        log.error(error.what());
    }
    catch (...)
    {
        log.error("Unexpected error in the run of " + _sourceUrl);
    }
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        _runClock.stop();
    }
    // Cleared before the end is posted, so that whoever reacts to the
    // notification sees a job that may be started again.
    _running = false;
    jobEnded();
}

// One pass; true when another pass (one connection, whole file) must follow.
bool Job::runPass(bool retried)
{
    Logger& log = Logger::get("Job.starter");
    setErrorText("");
    log.debug("Starting... " + _sourceUrl);
    try
    {
        std::unique_ptr<SourceConnection> first;
        if (!_multiple || retried)
        {
            if (!sendFirstRequest(retried, first))
                return false;
        }
        const std::string origin = effectiveUrl();
        _peers.addPeer(origin.empty() ? _sourceUrl : origin);
        DataFile file;
        file.open(dataPath());
        if (_multiple)
        {
            // Ranges left over from an earlier run are free again; a fresh
            // first connection keeps its own range [0, total) as START.
            if (!first)
                _segments.releaseStarted();
            log.information("Multiple download");
            startRangeThreads();
        }
        else
        {
            log.information("Single download");
        }
        readFirstConnection(first.get(), file);
        if (_multiple)
            rangeLoop();
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
        setErrorText(error.displayText());
    }
    catch (const std::exception& error)
    {
        log.error(error.what());
        setErrorText(error.what());
    }
    finishPass();
    if (_stopRequest || !_multiple || retried || _rangeSuccess || isComplete())
        return false;
    return availableLength() > 0;
}

void Job::finishPass()
{
    if (_pool)
        _pool->joinAll();
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (_stateFile)
        _stateFile->close();
}

// The first request with its redirects and source changes; false when the
// stop request ended it. Failures throw and so end the pass.
bool Job::sendFirstRequest(bool retried, std::unique_ptr<SourceConnection>& connection)
{
    Logger& log = Logger::get("Job.starter");
    Poco::URI current(_sourceUrl);
    int redirects = 0;
    _multiple = false;
    _totalLength = 0;
    _written = 0;
    for (;;)
    {
        if (_stopRequest)
            return false;
        auto attempt = std::make_unique<SourceConnection>(current, connectionTimeout());
        HTTPRequest request = firstRequest(current);
        // No reason phrase until a status line has arrived.
        HTTPResponse response(HTTPResponse::HTTP_OK, "");
        try
        {
            attempt->sendRequest(request);
            if (log.debug())
                log.debug(">>>\n\n" + wireHead(request));
            attempt->receiveResponse(response);
            if (log.debug())
                log.debug("<<<\n\n" + wireHead(response));
        }
        catch (const Poco::Exception& error)
        {
            // Logged only: while another source is tried the job is not
            // FAILED, and a source that answers must not leave this text
            // behind. When none is left, the pass fails with its own text.
            log.error(error.displayText());
            if (!nextFirstSource(current))
                throw Poco::DataException("Header: " + response.getReason());
            redirects = 0;
            continue;
        }
        const int status = response.getStatus();
        if (isRedirect(status))
        {
            ++redirects;
            current = Poco::URI(current, response.get("Location"));
            log.information("Redirect to " + current.toString());
            if (redirects < settings().maxTryPerConnection)
                continue;
            throw Poco::CircularReferenceException("Redirect too many times");
        }
        if (!isUsable(response))
        {
            if (!nextFirstSource(current))
                throw Poco::DataException("Header: " + response.getReason());
            redirects = 0;
            continue;
        }
        const bool hasLength = response.hasContentLength();
        _totalLength = hasLength ? static_cast<std::uint64_t>(response.getContentLength64()) : NoLength;
        if (hasLength)
            _multiple = response.get("Accept-Ranges", "none") == "bytes";
        if (retried)
        {
            _segments.init(_totalLength);
            _multiple = false;
        }
        else if (_multiple)
        {
            _segments.init(_totalLength);
        }
        {
            Poco::FastMutex::ScopedLock lock(_textMutex);
            _effectiveUrl = current;
        }
        connection = std::move(attempt);
        return true;
    }
}

// Drops a failed source; false when no other source is left.
bool Job::nextFirstSource(Poco::URI& current)
{
    _peers.remove(current.toString());
    if (_peers.peek().empty())
        return false;
    current = Poco::URI(_peers.peek());
    return true;
}

void Job::startRangeThreads()
{
    Logger& log = Logger::get("Job.starter");
    const std::uint64_t byBuffer = _totalLength / std::max<std::uint32_t>(settings().bufferSize, 1);
    const std::uint64_t wanted = std::min<std::uint64_t>(byBuffer, settings().maxThreadPerJob);
    // More range threads than the pool holds would fail the pass; cap instead.
    const std::uint64_t connections = std::clamp<std::uint64_t>(wanted, 1, PoolMaxThreads + 1);
    log.debug(std::to_string(connections) + " Thread(s) starting...");
    if (connections > 1 && !_pool)
        _pool = std::make_unique<Poco::ThreadPool>(PoolMinThreads, PoolMaxThreads, PoolIdleSeconds);
    for (std::uint64_t index = 1; index < connections; ++index)
        _pool->start(*this, std::to_string(index));
}

void Job::readFirstConnection(SourceConnection* connection, DataFile& file)
{
    if (connection == nullptr)
        return;
    std::vector<char> buffer(std::max<std::uint32_t>(settings().bufferSize, 1));
    _written = 0;
    bool endedByItself = false;
    for (;;)
    {
        if (_stopRequest)
            break;
        std::size_t count = 0;
        try
        {
            count = connection->read(buffer.data(), buffer.size(), _stopRequest);
        }
        catch (const Poco::Exception& error)
        {
            // A broken stream ends the first connection like the end of its data.
            Logger::get("Job.starter").error(error.displayText());
        }
        if (count == 0)
        {
            endedByItself = !_stopRequest;
            break;
        }
        file.writeAt(_written, buffer.data(), count);
        if (!markDone(_written, _written + count))
            break;
        _written += count;
    }
    // The first connection holds [written, total) as START; when its stream
    // ends early nobody else would fetch that rest, so give it back.
    if (endedByItself && _multiple && _written < _totalLength)
        revert(_written, _totalLength);
}

// ---- range connections ------------------------------------------------------

void Job::run()
{
    try
    {
        rangeLoop();
    }
    catch (const std::exception& error)
    {
        Logger::get("#").error(error.what());
    }
    catch (...)
    {
        Logger::get("#").error("Unexpected error in a range connection of " + _sourceUrl);
    }
}

void Job::rangeLoop()
{
    SegmentMap::Range range;
    while (nextRange(range) && downloadRange(range.start, range.end))
    {
    }
}

bool Job::nextRange(SegmentMap::Range& range)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (_stopRequest || isComplete())
        return false;
    SegmentMap::Range next;
    if (!_segments.nextRange(next))
        return false;
    if (next.state == JobStatus::START)
    {
        const std::uint64_t bufferSize = std::max<std::uint32_t>(settings().bufferSize, 1);
        const std::uint64_t length = next.end - next.start;
        if (length >= 16 * bufferSize)
            next.start += 8 * bufferSize;
        else if (length < 2 * bufferSize)
            return false;
        else
            next.start += length / 2;
    }
    _segments.mark(next.start, next.end, JobStatus::START);
    range = next;
    return true;
}

bool Job::markDone(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _received += end - start;
    if (_stopRequest)
        return false;
    if (_multiple)
    {
        if (isComplete() || _segments.isPresent(start) || start == end)
            return false;
        if (!_segments.mark(start, end, JobStatus::COMPLETE))
            return false;
    }
    saveState();
    return true;
}

bool Job::revert(std::uint64_t start, std::uint64_t end)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (start == end || _segments.isPresent(start))
        return false;
    _segments.mark(start, end, JobStatus::WAIT);
    Logger& log = Logger::get("Job.revert");
    if (log.debug())
        log.debug("[" + std::to_string(start) + "," + std::to_string(end) + "]");
    return true;
}

std::string Job::currentSource()
{
    const std::string source = _peers.peek();
    return source.empty() ? effectiveUrl() : source;
}

bool Job::downloadRange(std::uint64_t start, std::uint64_t end)
{
    Logger& log = Logger::get("#");
    DataFile file;
    try
    {
        file.open(dataPath());
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
        revert(start, end);
        return false;
    }
    std::vector<char> buffer(std::max<std::uint32_t>(settings().bufferSize, 1));
    int tries = settings().maxTryPerConnection;
    for (;;)
    {
        const std::string source = currentSource();
        log.debug("> " + spanText(start, end, source));
        try
        {
            const Fetch result = fetchRange(source, start, file, buffer);
            if (result == Fetch::Done)
                return true;
            if (result == Fetch::EndedEarly)
                continue;
        }
        catch (const Poco::Exception& error)
        {
            log.error(error.displayText());
        }
        if (_stopRequest)
        {
            revert(start, end);
            log.debug("< " + spanText(start, end, source));
            return false;
        }
        if (tries > 0)
        {
            _stopEvent.tryWait(RetryPauseMs);
            --tries;
            continue;
        }
        revert(start, end);
        _peers.remove(source);
        log.debug("< " + spanText(start, end, source));
        if (_peers.sources().empty())
            return false;
        tries = settings().maxTryPerConnection;
    }
}

// One attempt at the range from `start`, which moves on with every stored chunk.
Job::Fetch Job::fetchRange(const std::string& source, std::uint64_t& start, DataFile& file,
                           std::vector<char>& buffer)
{
    const Poco::URI uri(source);
    SourceConnection connection(uri, connectionTimeout());
    HTTPRequest request = rangeRequest(uri, _sourceUrl, start);
    connection.sendRequest(request);
    HTTPResponse response;
    connection.receiveResponse(response);
    checkRangeResponse(response, start);
    _rangeSuccess = true;
    bool progressed = false;
    for (;;)
    {
        if (_stopRequest)
            return Fetch::Stopped;
        const std::size_t count = connection.read(buffer.data(), buffer.size(), _stopRequest);
        if (count == 0)
            break;
        file.writeAt(start, buffer.data(), count);
        if (!markDone(start, start + count))
            return Fetch::Done;
        start += count;
        progressed = true;
    }
    if (_stopRequest)
        return Fetch::Stopped;
    if (start >= _totalLength || _segments.isPresent(start))
        return Fetch::Done;
    // The source closed early: its bytes so far are kept; without any, the
    // attempt failed.
    if (!progressed)
        throw Poco::Net::HTTPException("Range answer ended without data", source);
    return Fetch::EndedEarly;
}

// Only a 206 answer that starts where asked, for a resource of the job's
// length, carries the bytes of this range.
void Job::checkRangeResponse(const HTTPResponse& response, std::uint64_t start) const
{
    const std::string status = std::to_string(response.getStatus()) + " " + response.getReason();
    if (!isUsable(response) || response.getStatus() != HTTPResponse::HTTP_PARTIAL_CONTENT)
        throw Poco::Net::HTTPException("Range request refused", status);
    std::uint64_t first = 0;
    std::optional<std::uint64_t> total;
    const std::string contentRange = response.get("Content-Range", "");
    if (!parseContentRange(contentRange, first, total) || first != start)
        throw Poco::Net::HTTPException("Range answer at the wrong place", contentRange);
    const std::uint64_t length = _totalLength;
    if (total && length != NoLength && *total != length)
        throw Poco::Net::HTTPException("Range answer of another length", contentRange);
}

// ---- job data and recovery --------------------------------------------------

bool Job::recover()
{
    try
    {
        load();
        return true;
    }
    catch (const Poco::Exception& error)
    {
        Logger::get("Job.recover").error(error.displayText());
        setErrorText(error.displayText());
        resetJob();
        return false;
    }
}

void Job::load()
{
    const std::string name = DataName::of(_sourceUrl);
    if (name.empty())
        throw Poco::InvalidArgumentException("Not a valid stream URI", _sourceUrl);
    if (!DataName::isWellFormed(name))
        throw Poco::PathSyntaxException(name);
    const std::string dataPath = Poco::Path(settings().data + name).absolute().toString();
    const std::string statePath = dataPath + ".log";
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        _dataName = name;
        _dataPath = dataPath;
        _statePath = statePath;
    }
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        if (!_stateFile || _stateFile->path() != statePath)
            _stateFile = std::make_unique<StateFile>(statePath);
    }
    if (!Poco::File(dataPath).exists() || !Poco::File(statePath).exists())
    {
        resetJob();
        return;
    }
    const std::string line = StateFile::readFirstLine(statePath);
    if (!line.empty())
        decode(line);
}

void Job::decode(const std::string& line)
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
    _sourceUrl = state.sourceUrl;
    {
        Poco::FastMutex::ScopedLock lock(_textMutex);
        _effectiveUrl = effective;
    }
    _totalLength = state.totalLength;
    _multiple = state.multiple;
    if (!state.multiple)
    {
        _written = Poco::File(dataPath()).getSize();
        return;
    }
    _segments.init(state.totalLength);
    if (!_segments.parse(state.segmentMap))
        throw Poco::SyntaxException("Job decode", line);
}

void Job::resetJob()
{
    if (isComplete())
        _peers.reportRemoved();
    requestStop();
    _totalLength = 0;
    _written = 0;
    _received = 0;
    _multiple = false;
    _segments.clear();
    _segments.setTotal(0);
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _runClock.reset();
}

// Under the job lock.
void Job::saveState()
{
    if (_stateFile)
        _stateFile->save(encode());
}

} // namespace kembo::engine
