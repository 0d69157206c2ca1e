#include "TrackerServer.h"

#include "TrackerRequestHandlerFactory.h"

#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <set>

namespace kembo::tracker {

namespace {

constexpr int MaxThreads = 8;
constexpr int MaxQueued = 64;
const Poco::Timespan RequestTimeout(10, 0);

} // namespace

struct TrackerServer::Impl
{
    Poco::Net::ServerSocket socket;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};

TrackerServer::TrackerServer(const TrackerOptions& options)
    : _impl(std::make_unique<Impl>())
{
    _impl->socket.bind(Poco::Net::SocketAddress(options.bind, options.port), false, false);
    _impl->socket.listen();
    AnnouncementStore::Limits limits;
    limits.timeToLive = options.timeToLive;
    limits.perName = options.maxPerName;
    limits.total = options.maxEntries;
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(MaxThreads);
    params->setMaxQueued(MaxQueued);
    // Engines send one short request; a slow sender must not hold a worker.
    params->setTimeout(RequestTimeout);
    const std::set<std::string> proxies(options.trustedProxies.begin(), options.trustedProxies.end());
    _impl->server = std::make_unique<Poco::Net::HTTPServer>(new TrackerRequestHandlerFactory(limits, proxies), _impl->socket, params);
    _impl->server->start();
}

TrackerServer::~TrackerServer()
{
    try
    {
        _impl->server->stopAll(true);
    }
    catch (...)
    {
        // Shutting down: nothing left to report to.
    }
}

std::uint16_t TrackerServer::port() const
{
    return _impl->socket.address().port();
}

} // namespace kembo::tracker
