#include "stream/WebServer.h"

#include "jobs/EngineSettings.h"
#include "stream/StreamRequestHandlerFactory.h"

#include <net/BoundedHTTPServer.h>

#include <Poco/Logger.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <sys/socket.h>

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
    bool stopped = false;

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
    if (_impl->stopped)
        return;
    _impl->stopped = true;
    try
    {
        // The accept thread polls the listening socket in 250 ms steps and
        // stopping joins it; shutting the socket down wakes the poll at once
        // (the accept that follows fails and is dropped), so stopping no
        // longer costs up to a quarter of a second.
        ::shutdown(_impl->socket.impl()->sockfd(), SHUT_RDWR);
        // Shutting the connections down first ends responses blocked on a
        // slow client; closing the factory then ends those waiting for job
        // data and waits until no handler can reach the job manager.
        _impl->server->stopAll(true);
        _impl->factory->close();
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

std::uint16_t WebServer::port() const
{
    return _impl->socket.address().port();
}

} // namespace kembo::engine
