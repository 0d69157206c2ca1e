#include "stream/WebServer.h"

#include "jobs/EngineSettings.h"
#include "stream/StreamRequestHandlerFactory.h"

#include <net/BoundedHTTPServer.h>

#include <Poco/Logger.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::engine {

namespace {

constexpr int MaxThreads = 10;
constexpr int MaxQueued = 10;
constexpr int Backlog = 64;
// Every 16-bit port once; the last attempt is port 0, where the system chooses.
constexpr int MaxBindAttempts = 65536;

} // namespace

struct WebServer::Impl
{
    Poco::Logger& logger = Poco::Logger::get("WebServer");
    Poco::Net::ServerSocket socket;
    Poco::SharedPtr<StreamRequestHandlerFactory> factory;
    std::unique_ptr<kembo::platform::BoundedHTTPServer> server;

    void bindFirstFreePort(std::uint16_t& port);
};

void WebServer::Impl::bindFirstFreePort(std::uint16_t& port)
{
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            // A fresh socket each time: one whose bind failed is not reused.
            Poco::Net::ServerSocket candidate;
            candidate.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), port), false, false);
            candidate.listen(Backlog);
            socket = candidate;
            port = socket.address().port();
            return;
        }
        catch (const Poco::Exception& error)
        {
            logger.log(error);
            if (attempt == MaxBindAttempts)
                throw;
            ++port;
        }
    }
}

WebServer::WebServer(JobLookup findJob, EngineSettings& settings)
    : _impl(std::make_unique<Impl>())
{
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(MaxThreads);
    params->setMaxQueued(MaxQueued);
    _impl->bindFirstFreePort(settings.streamPort);
    _impl->factory = new StreamRequestHandlerFactory(std::move(findJob), settings);
    _impl->server = std::make_unique<kembo::platform::BoundedHTTPServer>(_impl->factory, _impl->socket, params);
    // Once the connections are cut: ends responses waiting for job data and
    // waits until no handler uses the job manager.
    _impl->server->onStopping([factory = _impl->factory]() mutable { factory->close(); });
}

WebServer::~WebServer()
{
    stop();
}

void WebServer::start()
{
    try
    {
        _impl->server->start();
    }
    catch (const Poco::Exception& error)
    {
        _impl->logger.log(error);
    }
    catch (const std::exception& error)
    {
        _impl->logger.error(error.what());
    }
}

void WebServer::stop()
{
    _impl->server->stop();
}

std::uint16_t WebServer::port() const
{
    return _impl->socket.address().port();
}

} // namespace kembo::engine
