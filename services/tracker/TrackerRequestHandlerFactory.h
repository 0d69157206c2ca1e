#pragma once

#include "AnnouncementStore.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

#include <set>
#include <string>

namespace kembo::tracker {

/// Owns the tracker's store and its trusted proxies and hands every request
/// to a TrackerRequestHandler over them. Shared by the HTTP server and its
/// connections, so it outlives every handler. Called on server worker threads.
class TrackerRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    TrackerRequestHandlerFactory(AnnouncementStore::Limits limits, std::set<std::string> trustedProxies);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

private:
    AnnouncementStore _store;
    const std::set<std::string> _trustedProxies;
};

} // namespace kembo::tracker
