#include "jobs/RangeConnection.h"

#include "jobs/EngineSettings.h"
#include "jobs/HolderChecks.h"
#include "jobs/Job.h"
#include "jobs/SourceAnswer.h"
#include "jobs/SourceConnection.h"
#include "jobs/SourceRequest.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>

#include <algorithm>
#include <optional>

namespace kembo::engine {

namespace {

using Poco::Logger;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

constexpr long RetryPauseMs = 500;

const EngineSettings& settings()
{
    return EngineSettings::instance();
}

std::string spanText(std::uint64_t start, std::uint64_t end, const std::string& source)
{
    return "[" + std::to_string(start) + "," + std::to_string(end) + "]#" + source;
}

} // namespace

RangeConnection::RangeConnection(Job& job, ConnectionBoard::Seat& seat)
    : _job(job)
    , _seat(seat)
{
}

std::string RangeConnection::currentSource() const
{
    const std::string source = _job._peers.peek();
    return source.empty() ? _job.effectiveUrl() : source;
}

bool RangeConnection::download(std::uint64_t start, std::uint64_t end)
{
    Logger& log = Logger::get("#");
    DataFile file;
    try
    {
        file.open(_job.dataPath());
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
        _job.revert(start, end);
        return false;
    }
    std::vector<char> buffer(std::max<std::uint32_t>(settings().bufferSize, 1));
    int tries = settings().maxTryPerConnection;
    for (;;)
    {
        const std::string source = currentSource();
        log.debug("> " + spanText(start, end, source));
        const std::uint64_t pieceStart = start;
        std::optional<Fetch> result;
        try
        {
            result = fetch(source, start, file, buffer);
        }
        catch (const Poco::Net::CertificateValidationException& error)
        {
            // Asking again cannot make a certificate trusted, and the run
            // must say why it ended (a resumed job has no first request
            // that would).
            log.error(error.displayText());
            _job.failOnUntrustedSource(error);
            _job.revert(start, end);
            return false;
        }
        catch (const Poco::Exception& error)
        {
            log.error(error.displayText());
        }
        if (start > pieceStart && _job._peers.isHolder(source))
            HolderChecks(_job).checkPiece(source, pieceStart, start);
        if (result == Fetch::Done || result == Fetch::Redirected)
            return true;
        if (result == Fetch::EndedEarly)
            continue;
        if (_job._connectionStop)
        {
            _job.revert(start, end);
            log.debug("< " + spanText(start, end, source));
            return false;
        }
        if (tries > 0)
        {
            _job._stopEvent.tryWait(RetryPauseMs);
            --tries;
            continue;
        }
        _job.revert(start, end);
        _job._peers.remove(source);
        log.debug("< " + spanText(start, end, source));
        if (_job._peers.sources().empty())
            return false;
        tries = settings().maxTryPerConnection;
    }
}

// One attempt at the range from `start`, which moves on with every stored chunk.
RangeConnection::Fetch RangeConnection::fetch(const std::string& source, std::uint64_t& start, DataFile& file,
                                              std::vector<char>& buffer)
{
    _seat.position = start;
    struct Receiving
    {
        ConnectionBoard::Seat& seat;
        ~Receiving() { seat.receiving = false; }
    } receiving{_seat};
    const Poco::URI uri(source);
    SourceConnection connection(uri, settings().connectionTimeout(), _job._connectionStop);
    HTTPRequest request = SourceRequest::range(uri, _job._sourceUrl, start, _job.validator());
    connection.sendRequest(request);
    HTTPResponse response;
    connection.receiveResponse(response);
    if (!checkAnswer(response, source, start))
        return Fetch::Stopped;
    _job._rangeSuccess = true;
    _seat.receiving = true;
    bool progressed = false;
    for (;;)
    {
        if (_job._connectionStop)
            return Fetch::Stopped;
        const std::size_t count = connection.read(buffer.data(), buffer.size());
        if (count == 0)
            break;
        file.writeAt(start, buffer.data(), count);
        if (!_job.markDone(start, start + count))
        {
            // The chunk may have gone over bytes another connection stored
            // meanwhile: it still counts as this source's, so that a check
            // of the source covers it.
            start += count;
            return Fetch::Done;
        }
        start += count;
        progressed = true;
        if (_seat.target != ConnectionBoard::Idle)
        {
            _job.giveBack(start, _seat);
            return Fetch::Redirected;
        }
        _seat.position = start;
    }
    if (_job._connectionStop)
        return Fetch::Stopped;
    if (start >= _job._totalLength || _job._segments.isPresent(start))
        return Fetch::Done;
    // The source closed early: its bytes so far are kept; without any, the
    // attempt failed.
    if (!progressed)
        throw Poco::Net::HTTPException("Range answer ended without data", source);
    return Fetch::EndedEarly;
}

// Only a 206 answer that starts where asked, of the stored bytes' version,
// carries the bytes of this range. False when the origin answered with
// another version: the pass ends. A peer's copy of another version is only
// a source that does not fit.
bool RangeConnection::checkAnswer(const HTTPResponse& response, const std::string& source, std::uint64_t start)
{
    const Validator stored = _job.validator();
    const std::optional<std::uint64_t> total =
        _job._lengthKnown ? std::optional<std::uint64_t>(_job._totalLength) : std::nullopt;
    const std::string change = SourceAnswer::versionChange(response, stored, total);
    const bool fromOrigin = source == _job.effectiveUrl() && !_job._peers.isHolder(source);
    if (!change.empty() && fromOrigin)
    {
        _job.noteVersionChange(change);
        return false;
    }
    if (!change.empty())
        throw Poco::Net::HTTPException("Range answer of another version", change);
    SourceAnswer::checkPart(response, start);
    // State of an earlier version of the engine has no validator; from now
    // on, answers are checked against the one the origin gives.
    if (stored.empty() && fromOrigin)
        _job._version.adopt(Validator::of(response));
    if (fromOrigin)
        HolderChecks(_job).noteOriginDigest(response);
    return true;
}

} // namespace kembo::engine
