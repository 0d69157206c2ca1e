#include "jobs/FirstConnection.h"

#include "jobs/EngineSettings.h"
#include "jobs/HolderChecks.h"
#include "jobs/JobControl.h"
#include "jobs/JobProgress.h"
#include "jobs/RangeScheduler.h"
#include "peers/Peers.h"
#include "jobs/SourceAnswer.h"
#include "jobs/SourceRequest.h"
#include "net/TargetRefusedException.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/HTTPRequest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace kembo::engine {

namespace {

using Poco::Logger;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

template <class Message>
std::string wireHead(const Message& message)
{
    std::ostringstream head;
    message.write(head);
    return head.str();
}

} // namespace

FirstConnection::FirstConnection(const JobParts& parts)
    : _parts(parts)
    , _job(parts.job)
    , _progress(parts.progress)
{
}

bool FirstConnection::isOpen() const
{
    return _connection != nullptr;
}

// Failures throw and so end the pass.
bool FirstConnection::open(bool retried)
{
    Logger& log = Logger::get("Job.starter");
    Poco::URI current(_job.sourceUrl());
    int redirects = 0;
    for (;;)
    {
        if (_parts.scheduler.connectionStop())
            return false;
        const EngineSettings& settings = _parts.settings;
        auto attempt = std::make_unique<SourceConnection>(current, settings.connectionTimeout(), settings.caFile,
                                                          _parts.scheduler.connectionStop(),
                                                          &settings.targetRule);
        HTTPRequest request = SourceRequest::first(current, settings.siteList);
        HTTPResponse response;
        try
        {
            attempt->sendRequest(request);
            if (log.debug())
                log.debug(">>>\n\n" + wireHead(request));
            attempt->receiveResponse(response);
            if (log.debug())
                log.debug("<<<\n\n" + wireHead(response));
        }
        catch (const platform::TargetRefusedException&)
        {
            // No other source may stand in for an origin the user has not
            // allowed: the pass fails with the refusal's own text.
            throw;
        }
        catch (const Poco::Exception& error)
        {
            if (_parts.scheduler.connectionStop())
                return false;
            // Logged only: while another source is tried the job is not
            // FAILED, and a source that answers must not leave this text
            // behind. When none is left, the pass fails with its own text,
            // which says what went wrong: there was no answer to quote.
            log.error(error.displayText());
            if (!nextSource(current))
                throw Poco::DataException("Header: " + error.displayText());
            redirects = 0;
            continue;
        }
        const int status = response.getStatus();
        if (SourceAnswer::isRedirect(status))
        {
            ++redirects;
            current = Poco::URI(current, response.get("Location"));
            log.information("Redirect to " + current.toString());
            if (redirects < _parts.settings.maxTryPerConnection)
                continue;
            throw Poco::CircularReferenceException("Redirect too many times");
        }
        if (!SourceAnswer::isUsable(response))
        {
            const std::string refusal = SourceAnswer::refusal(response);
            log.error("Header: " + refusal + " from " + current.toString());
            if (!nextSource(current))
                throw Poco::DataException("Header: " + refusal);
            redirects = 0;
            continue;
        }
        takeAnswer(response, current, retried);
        _connection = std::move(attempt);
        return true;
    }
}

// The first connection fetches the file from its first byte, so whatever an
// earlier pass stored goes; the answer names the version that is stored from
// now on.
void FirstConnection::takeAnswer(const HTTPResponse& response, const Poco::URI& current, bool retried)
{
    const std::string change =
        SourceAnswer::versionChange(response, _progress.validator(), _progress.knownLength());
    if (!change.empty())
        Logger::get("Job.starter").information("The file changed since its bytes were stored: " + change);
    _job.forgetStoredBytes();
    // A body framed by chunks or by the close of the connection has no length
    // yet, whatever "Content-Length" says.
    const bool hasLength = response.hasContentLength() && !response.has("Transfer-Encoding");
    const std::uint64_t length = hasLength ? static_cast<std::uint64_t>(response.getContentLength64()) : JobProgress::NoLength;
    bool multiple = hasLength && length > 0 && response.get("Accept-Ranges", "none") == "bytes";
    if (retried)
    {
        _progress.segments().init(length);
        multiple = false;
    }
    else if (multiple)
    {
        _progress.segments().init(length);
    }
    _progress.setLength(hasLength, length);
    _progress.setMultiple(multiple);
    _progress.version().record(Validator::of(response), false);
    if (!_parts.peers.isHolder(current.toString()))
        _parts.checks.noteOriginDigest(response);
    _job.setEffectiveUri(current);
}

// Drops a failed source; false when no other source is left. A holder is
// never one: the first answer is the origin's, which alone gives the length,
// the version and the digests that the bytes of holders are checked against.
bool FirstConnection::nextSource(Poco::URI& current)
{
    _parts.peers.remove(current.toString());
    const std::string next = _parts.peers.peek();
    if (next.empty() || _parts.peers.isHolder(next))
        return false;
    current = Poco::URI(next);
    return true;
}

void FirstConnection::read(DataFile& file, ConnectionBoard::Seat& seat)
{
    if (!_connection)
        return;
    seat.position = 0;
    seat.receiving = true;
    std::vector<char> buffer(std::max<std::uint32_t>(_parts.settings.bufferSize, 1));
    _progress.setWritten(0);
    bool endedByItself = false;
    for (;;)
    {
        if (_parts.scheduler.connectionStop())
            break;
        std::size_t count = 0;
        try
        {
            count = _connection->read(buffer.data(), buffer.size());
        }
        catch (const Poco::Exception& error)
        {
            // A broken stream ends the first connection like the end of its data.
            Logger::get("Job.starter").error(error.displayText());
        }
        if (count == 0)
        {
            endedByItself = !_parts.scheduler.connectionStop();
            break;
        }
        const std::uint64_t start = _progress.written();
        // A body of known length had its room claimed whole.
        if (!_progress.lengthKnown())
            _job.claimSpace(start + count);
        file.writeAt(start, buffer.data(), count);
        // In single-connection mode the count is the progress that the state
        // line records, so it must include the chunk before that is saved.
        if (!_progress.isMultiple())
            _progress.setWritten(start + count);
        if (!_job.markDone(start, start + count))
            break;
        _progress.setWritten(start + count);
        if (seat.target != ConnectionBoard::Idle)
        {
            _parts.scheduler.giveBack(_progress.written(), seat);
            break;
        }
        seat.position = _progress.written();
    }
    seat.receiving = false;
    end(endedByItself);
}

// The end of the first connection's stream. A body without a length that
// ended where its framing says it ends gives the file its length.
void FirstConnection::end(bool endedByItself)
{
    if (!endedByItself)
        return;
    if (!_progress.lengthKnown() && !_progress.isMultiple())
    {
        if (!_connection->bodyComplete())
            throw Poco::DataException(_connection->framing() == SourceConnection::Framing::Chunked
                                          ? "The answer ended before its last chunk, after " +
                                                std::to_string(_progress.written()) + " bytes"
                                          : "The answer had no length and ended with its connection after " +
                                                std::to_string(_progress.written()) +
                                                " bytes; whether that is the whole file cannot be told");
        _progress.setLength(true, _progress.written());
        Logger::get("Job.starter").information("The answer ended whole at " + std::to_string(_progress.written()) + " bytes");
    }
    if (_progress.allBytesPresent())
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        _progress.trimDataFile(_job.dataPath());
        _job.saveState();
        return;
    }
    // The first connection holds [written, total) as START; when its stream
    // ends early nobody else would fetch that rest, so give it back.
    if (_progress.isMultiple() && _progress.written() < _progress.totalLength())
        _progress.revert(_progress.written(), _progress.totalLength());
}

} // namespace kembo::engine
