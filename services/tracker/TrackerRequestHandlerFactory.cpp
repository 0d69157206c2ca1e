/*
 * Makes a new handler for each request, all of them sharing the one store and proxy set held here.
 */
#include "TrackerRequestHandlerFactory.h"

#include "TrackerRequestHandler.h"

namespace kembo::tracker {

TrackerRequestHandlerFactory::TrackerRequestHandlerFactory(AnnouncementStore::Limits limits, std::set<std::string> trustedProxies)
    : _store(limits)
    , _trustedProxies(std::move(trustedProxies))
{
}

Poco::Net::HTTPRequestHandler* TrackerRequestHandlerFactory::createRequestHandler(const Poco::Net::HTTPServerRequest&)
{
    // The HTTP server takes ownership of the handler and deletes it after the request.
    return new TrackerRequestHandler(_store, _trustedProxies);
}

} // namespace kembo::tracker
