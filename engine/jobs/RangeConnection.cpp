#include "jobs/RangeConnection.h"

#include "jobs/EngineSettings.h"
#include "jobs/HolderChecks.h"
#include "jobs/JobControl.h"
#include "jobs/JobProgress.h"
#include "jobs/RangeScheduler.h"
#include "jobs/SourceAnswer.h"
#include "jobs/SourceConnection.h"
#include "jobs/SourceRequest.h"
#include "net/TargetRefusedException.h"
#include "peers/Peers.h"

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

std::string spanText(std::uint64_t start, std::uint64_t end, const std::string& source)
{
    return "[" + std::to_string(start) + "," + std::to_string(end) + "]#" + source;
}

bool neverUsable(const Poco::Exception& error)
{
    return dynamic_cast<const Poco::Net::CertificateValidationException*>(&error) != nullptr ||
           dynamic_cast<const platform::TargetRefusedException*>(&error) != nullptr;
}

} // namespace

RangeConnection::RangeConnection(const JobParts& parts, ConnectionBoard::Seat& seat)
    : _parts(parts)
    , _job(parts.job)
    , _progress(parts.progress)
    , _seat(seat)
{
}

// A holder only while its bytes can be checked, and never for bytes a
// reader had reclaimed for the origin.
std::string RangeConnection::currentSource(std::uint64_t start) const
{
    const std::string source = _parts.peers.peek();
    if (source.empty())
        return _job.effectiveUri().toString();
    if (_parts.peers.isHolder(source) && !_parts.checks.mayUseHolder(start))
        return _parts.checks.originUri().toString();
    return source;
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
        _progress.revert(start, end);
        return false;
    }
    std::vector<char> buffer(std::max<std::uint32_t>(_parts.settings.bufferSize, 1));
    int tries = _parts.settings.maxTryPerConnection;
    for (;;)
    {
        const std::string source = currentSource(start);
        log.debug("> " + spanText(start, end, source));
        const std::uint64_t pieceStart = start;
        std::optional<Fetch> result;
        try
        {
            result = fetch(source, start, file, buffer);
        }
        catch (const Poco::Exception& error)
        {
            log.error(error.displayText());
            // Asking again cannot make a certificate trusted or an origin
            // allowed, and the run must say why it ended (a resumed job has
            // no first request that would).
            if (neverUsable(error))
            {
                _job.failOnUntrustedSource(error);
                _progress.revert(start, end);
                return false;
            }
        }
        if (start > pieceStart && _parts.peers.isHolder(source))
            _parts.checks.checkPiece(source, pieceStart, start);
        if (result == Fetch::Done || result == Fetch::Redirected)
            return true;
        if (result == Fetch::EndedEarly)
            continue;
        if (_parts.scheduler.connectionStop())
        {
            _progress.revert(start, end);
            log.debug("< " + spanText(start, end, source));
            return false;
        }
        if (tries > 0)
        {
            _job.waitForStop(RetryPauseMs);
            --tries;
            continue;
        }
        _progress.revert(start, end);
        _parts.peers.remove(source);
        log.debug("< " + spanText(start, end, source));
        if (_parts.peers.sources().empty())
            return false;
        tries = _parts.settings.maxTryPerConnection;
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
    const EngineSettings& settings = _parts.settings;
    SourceConnection connection(uri, settings.connectionTimeout(), settings.caFile, _parts.scheduler.connectionStop(),
                                _parts.peers.isHolder(source) ? nullptr : &settings.targetRule);
    HTTPRequest request = SourceRequest::range(uri, _job.sourceUrl(), start, _progress.validator(), settings.siteList);
    connection.sendRequest(request);
    HTTPResponse response;
    connection.receiveResponse(response);
    if (!checkAnswer(response, source, start))
        return Fetch::Stopped;
    _job.noteRangeAnswer();
    _seat.receiving = true;
    const bool fromHolder = _parts.peers.isHolder(source);
    bool progressed = false;
    for (;;)
    {
        if (_parts.scheduler.connectionStop())
            return Fetch::Stopped;
        const std::size_t count = connection.read(buffer.data(), buffer.size());
        if (count == 0)
            break;
        // Unchecked before the bytes land, so that no reader takes them.
        if (fromHolder)
            _parts.checks.noteFromHolder(source, start, start + count);
        file.writeAt(start, buffer.data(), count);
        if (!_job.markDone(start, start + count))
        {
            // The chunk may have gone over bytes another connection stored
            // meanwhile: it still counts as this source's, so that a check
            // of the source covers it.
            start += count;
            return Fetch::Done;
        }
        _parts.checks.checkStoredPieces(start, start + count);
        start += count;
        progressed = true;
        // A holder whose piece just failed gets no more of this range.
        if (fromHolder && Peers::isDistrusted(source))
            return Fetch::EndedEarly;
        if (_seat.target != ConnectionBoard::Idle)
        {
            _parts.scheduler.giveBack(start, _seat);
            return Fetch::Redirected;
        }
        _seat.position = start;
    }
    if (_parts.scheduler.connectionStop())
        return Fetch::Stopped;
    if (start >= _progress.totalLength() || _progress.segments().isPresent(start))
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
    const Validator stored = _progress.validator();
    const std::string change = SourceAnswer::versionChange(response, stored, _progress.knownLength());
    const bool fromOrigin = source == _job.effectiveUri().toString() && !_parts.peers.isHolder(source);
    if (!change.empty() && fromOrigin)
    {
        noteVersionChange(change);
        return false;
    }
    if (!change.empty())
        throw Poco::Net::HTTPException("Range answer of another version", change);
    SourceAnswer::checkPart(response, start);
    // State of an earlier version of the engine has no validator; from now
    // on, answers are checked against the one the origin gives.
    if (stored.empty() && fromOrigin)
        _progress.version().adopt(Validator::of(response));
    if (fromOrigin)
        _parts.checks.noteOriginDigest(response);
    return true;
}

// The first note wins: later connections see the same change.
void RangeConnection::noteVersionChange(const std::string& why)
{
    if (!_progress.version().noteChange(why))
        return;
    _parts.scheduler.endConnections();
    Logger::get("Job.starter").information("The source's file changed: " + why);
}

} // namespace kembo::engine
