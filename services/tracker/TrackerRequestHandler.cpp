/*
 * Answers one HTTP request synchronously: the peer's address is read, the method and target are
 * checked, the store is asked, and the result is sent and then logged. Each operation translates
 * the store's reply into a status and a body, so only handleRequest touches the response. Refused
 * requests return before any call to the store. The handler holds references to the store and the
 * proxy set, and keeps nothing of its own between requests.
 */
#include "TrackerRequestHandler.h"

#include "TrackerRequest.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

namespace kembo::tracker {

using Poco::Net::HTTPResponse;

namespace {

constexpr std::size_t LoggedTargetLength = 200;

// Request targets come from anyone: keep control bytes out of the log.
std::string printable(const std::string& text)
{
    std::string shown = text.substr(0, LoggedTargetLength);
    for (char& c : shown)
    {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    return text.size() > LoggedTargetLength ? shown + "..." : shown;
}

} // namespace

TrackerRequestHandler::TrackerRequestHandler(AnnouncementStore& store, const std::set<std::string>& trustedProxies)
    : _store(store)
    , _trustedProxies(trustedProxies)
    , _logger(Poco::Logger::get("Tracker"))
{
}

void TrackerRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    // Only the host part is taken: the port a client connects from is not the one it announces, so
    // the two could not be compared.
    const std::string source = request.clientAddress().host().toString();
    const Answer result = answer(request, source);
    response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(result.status));
    response.setContentType("text/plain");
    response.sendBuffer(result.body.data(), result.body.size());
    // The level is tested first so that the line is not built when it would be dropped.
    if (_logger.information())
        _logger.information(source + " " + printable(request.getMethod()) + " " + printable(request.getURI()) + " " + std::to_string(result.status));
}

TrackerRequestHandler::Answer TrackerRequestHandler::answer(const Poco::Net::HTTPServerRequest& request, const std::string& source)
{
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET)
        return {HTTPResponse::HTTP_METHOD_NOT_ALLOWED, ""};
    const std::optional<TrackerRequest> parsed = TrackerRequest::parse(request.getURI());
    if (!parsed)
        return {HTTPResponse::HTTP_BAD_REQUEST, ""};
    if (parsed->operation == TrackerRequest::Operation::Query)
        return query(*parsed);
    // Only the engine itself may speak for its address, unless a trusted
    // proxy forwards for it.
    if (parsed->host != source && _trustedProxies.count(source) == 0)
        return {HTTPResponse::HTTP_FORBIDDEN, ""};
    return parsed->operation == TrackerRequest::Operation::Announce ? announce(*parsed) : withdraw(*parsed);
}

TrackerRequestHandler::Answer TrackerRequestHandler::query(const TrackerRequest& request)
{
    const std::vector<std::string> holders = _store.holders(request.dataName, AnnouncementStore::Clock::now());
    std::string body = std::to_string(holders.size()) + "\n";
    for (const std::string& address : holders)
        body += address + "\n";
    return {HTTPResponse::HTTP_OK, body};
}

TrackerRequestHandler::Answer TrackerRequestHandler::announce(const TrackerRequest& request)
{
    const AnnouncementStore::Outcome outcome =
        _store.announce(request.dataName, request.clientId, request.address(), AnnouncementStore::Clock::now());
    // Full is the one outcome reported as a failure here; any other is answered with OK.
    if (outcome == AnnouncementStore::Outcome::Full)
        return {HTTPResponse::HTTP_SERVICE_UNAVAILABLE, ""};
    return {HTTPResponse::HTTP_OK, "OK\n"};
}

TrackerRequestHandler::Answer TrackerRequestHandler::withdraw(const TrackerRequest& request)
{
    // The address is passed with its port, in the same "host:port" form that announce stores.
    const AnnouncementStore::Outcome outcome =
        _store.withdraw(request.dataName, request.clientId, request.address(), AnnouncementStore::Clock::now());
    if (outcome == AnnouncementStore::Outcome::NotFound)
        return {HTTPResponse::HTTP_NOT_FOUND, ""};
    return {HTTPResponse::HTTP_OK, "OK\n"};
}

} // namespace kembo::tracker
