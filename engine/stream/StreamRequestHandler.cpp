#include "stream/StreamRequestHandler.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "jobs/Job.h"
#include "stream/ByteRange.h"
#include "stream/DataFileReader.h"
#include "stream/LoopbackHost.h"
#include "stream/MediaTypes.h"
#include "stream/RequestGate.h"
#include "stream/SocketFileSender.h"
#include "stream/StatusRequestHandler.h"

#include <net/ConnectionRegistry.h>

#include <Poco/Logger.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace kembo::engine {

using Poco::Net::HTTPResponse;

namespace {

constexpr long WaitStepMilliseconds = 100;

/// A sender for the body when its bytes may go to the socket as they are:
/// not for HEAD (the head's stream swallows the body) nor a chunked body.
std::unique_ptr<SocketFileSender> senderFor(Poco::Net::HTTPServerRequest& request, const Poco::Net::HTTPServerResponse& response,
                                            const std::string& path)
{
    auto* connection = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
    if (!connection || request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD || response.getChunkedTransferEncoding())
        return nullptr;
    return std::make_unique<SocketFileSender>(path, connection->socket());
}

} // namespace

StreamRequestHandler::StreamRequestHandler(const JobLookup& findJob, const EngineSettings& settings,
                                           RequestGate& gate)
    : _findJob(findJob)
    , _settings(settings)
    , _gate(gate)
    , _logger(Poco::Logger::get("Request"))
{
}

StreamRequestHandler::~StreamRequestHandler()
{
    if (_job && _want != 0)
        _job->dropWant(_want);
    if (_job && _reading)
        _job->endReading();
    _job.reset();
    _gate.leave();
}

void StreamRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    _local = platform::ConnectionRegistry::isOwnClient(request.clientAddress().host());
    if (_local && !LoopbackHost::isNamedBy(request.get("Host", ""), request.serverAddress().port()))
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_FORBIDDEN);
        return;
    }
    const std::string& uri = request.getURI();
    if (uri.empty() || uri.front() != '/' || !DataName::isWellFormed(uri.substr(1)))
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    try
    {
        serve(request, response, uri.substr(1));
        return;
    }
    catch (const Poco::Exception& error)
    {
        _logger.error(error.displayText());
    }
    catch (const std::exception& error)
    {
        _logger.error(error.what());
    }
    if (!response.sent())
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_NOT_FOUND);
    else
        response.setKeepAlive(false);
}

void StreamRequestHandler::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const std::string& name)
{
    _job = _findJob(name);
    // An evicted copy has no file any more; a counted reader keeps it.
    if (_job && !_job->beginReading())
        _job.reset();
    _reading = _job != nullptr;
    // Anyone but the player learns nothing of partial, unchecked or foreign
    // files: they get the answer of a file that is not there.
    if (!_local && !(_job && _job->servableToPeers()))
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    if (_job && !waitForTotalLength())
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
        return;
    }
    // A job's data file may not exist before its first byte arrives.
    const std::string path = _settings.data + name;
    DataFileReader file(path, _job != nullptr);
    if (!file.isRegular())
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    ByteRange range = ByteRange::whole(_job ? _job->totalLength() : file.size());
    response.setContentType(MediaTypes::forExtension(DataName::extension(name)));
    response.set("Accept-Ranges", "bytes");
    if (!chooseRange(request, response, range))
        return;
    std::ostream& body = response.send();
    const std::unique_ptr<SocketFileSender> sender = senderFor(request, response, path);
    // A short body must not leave the connection open for another request.
    if (!sendBody(file, range, body, sender.get()))
        response.setKeepAlive(false);
}

bool StreamRequestHandler::chooseRange(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, ByteRange& range)
{
    if (!request.has("Range"))
    {
        response.setContentLength64(range.total);
        return true;
    }
    const std::string& value = request.get("Range");
    if (_job && _logger.debug())
        _logger.debug("Range: " + value + "  -  " + std::to_string(_job->availableLength()) + "/" + std::to_string(range.total));
    const std::optional<ByteRange> parsed = ByteRange::parse(value, range.total);
    if (!parsed)
    {
        StatusRequestHandler::answer(response, HTTPResponse::HTTP_BAD_REQUEST);
        return false;
    }
    range = *parsed;
    response.set("Content-Range", range.contentRange());
    response.setContentLength64(range.length());
    response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
    if (_logger.debug())
        _logger.debug(request.getMethod() + " [" + std::to_string(range.start) + "," + std::to_string(range.end) + "] " + value);
    return true;
}

bool StreamRequestHandler::sendBody(DataFileReader& file, const ByteRange& range, std::ostream& body, SocketFileSender* sender)
{
    std::vector<char> buffer(std::max<std::uint32_t>(_settings.bufferSize, 1));
    std::uint64_t position = range.start;
    while (position < range.end)
    {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(range.end - position, buffer.size()));
        if (_job)
            chunk = waitForBytes(position, chunk, body);
        if (chunk == 0)
            return false;
        if (sender)
        {
            const std::optional<bool> sent = sendPresent(*sender, position, chunk, range.end, body);
            if (sent)
            {
                if (!*sent)
                    return false;
                continue;
            }
            sender = nullptr;
        }
        const std::size_t count = file.read(position, buffer.data(), chunk);
        if (count == 0 || !body)
            return false;
        body.write(buffer.data(), static_cast<std::streamsize>(count));
        position += count;
    }
    return true;
}

std::optional<bool> StreamRequestHandler::sendPresent(SocketFileSender& sender, std::uint64_t& position, std::size_t chunk,
                                                      std::uint64_t end, std::ostream& body)
{
    // Everything already present goes in one call rather than buffer by
    // buffer; a file without a job is complete.
    const std::uint64_t present = _job ? std::clamp(_job->presentEnd(position), position + chunk, end) : end;
    // The head (and anything written before) must reach the socket first.
    if (!body.flush())
        return false;
    const std::optional<std::uint64_t> sent = sender.send(position, present - position);
    if (!sent)
        return std::nullopt;
    position += *sent;
    return position == present;
}

bool StreamRequestHandler::waitForTotalLength()
{
    // Until its first answer a running job knows no length; answering now
    // would promise an empty body to a player that asked a moment too early.
    for (;;)
    {
        const std::uint64_t seen = _job->storedGeneration();
        if (_job->totalLength() != 0 || !_job->isRunning() || _job->stopRequested())
            return true;
        if (!pauseForJob(seen))
            return false;
    }
}

bool StreamRequestHandler::pauseForJob(std::uint64_t seen)
{
    if (_gate.isClosed())
        return false;
    _job->waitForStored(seen, std::chrono::milliseconds(WaitStepMilliseconds));
    return !_gate.isClosed();
}

void StreamRequestHandler::want(std::uint64_t position)
{
    if (_want == 0)
        _want = _job->wantOffset(position, _local);
    else
        _job->moveWant(_want, position);
}

std::size_t StreamRequestHandler::waitForBytes(std::uint64_t position, std::size_t wanted, std::ostream& body)
{
    bool flushed = false;
    for (;;)
    {
        // The generation before the look, so that a change after the look
        // ends the wait at once; the run's end before the bytes, so that
        // bytes stored just before it are still seen.
        const std::uint64_t seen = _job->storedGeneration();
        const bool over = _job->stopRequested() || !_job->isRunning();
        const std::uint64_t present = _job->presentEnd(position);
        // Whatever is there goes now: a reader waits for bytes, not for a
        // full buffer of them.
        if (present > position)
            return static_cast<std::size_t>(std::min<std::uint64_t>(present - position, wanted));
        // A run that ended (stopped or failed) brings no more bytes: end,
        // rather than hold a worker for ever.
        if (over)
            return 0;
        want(position);
        if (!flushed)
        {
            // What is already buffered reaches the player while the job catches up.
            body.flush();
            flushed = true;
        }
        if (!pauseForJob(seen))
            return 0;
    }
}

} // namespace kembo::engine
