#pragma once

#include "AnnouncementStore.h"

#include <Poco/Net/HTTPRequestHandler.h>

#include <set>
#include <string>

namespace Poco {
class Logger;
}

namespace kembo::tracker {

struct TrackerRequest;

/// Answers one engine request (see TrackerRequest for the forms):
/// - query: 200 with the number of holders and their addresses, one a line;
/// - announce: stored only when the announced IPv4 address is the address the
///   request came from (403 otherwise); 503 when the store is full;
/// - withdraw: from that same address and with the identifier that announced
///   the entry, else 403 or 404;
/// - a request from a trusted proxy is taken as it comes, without the
///   source-address check;
/// - anything else: 400 (405 for methods other than GET), nothing changes.
/// Logs one line per request on the logger "Tracker" at information priority.
///
/// Created per request by TrackerRequestHandlerFactory; the store and the set
/// outlive it. Runs on a server worker thread.
class TrackerRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    TrackerRequestHandler(AnnouncementStore& store, const std::set<std::string>& trustedProxies);

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

private:
    struct Answer
    {
        int status;
        std::string body;
    };

    Answer answer(const Poco::Net::HTTPServerRequest& request, const std::string& source);
    Answer query(const TrackerRequest& request);
    Answer announce(const TrackerRequest& request);
    Answer withdraw(const TrackerRequest& request);

    AnnouncementStore& _store;
    const std::set<std::string>& _trustedProxies;
    Poco::Logger& _logger;
};

} // namespace kembo::tracker
