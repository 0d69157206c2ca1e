#include "net/BoundedHTTPServer.h"

#include "net/BoundedConnectionFactory.h"
#include "net/BoundedRequestHandlerFactory.h"
#include "net/ConnectionRegistry.h"

#include <Poco/ErrorHandler.h>
#include <Poco/Net/HTTPServerConnectionFactory.h>
#include <Poco/Net/TCPServerDispatcher.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>

#include <atomic>

namespace kembo::platform {

namespace {

// How often the accept loop looks for late heads when nobody connects.
const Poco::Timespan PollStep(0, 250000);

} // namespace

struct BoundedHTTPServer::Impl
{
    Impl(Poco::Net::HTTPRequestHandlerFactory::Ptr application, const Poco::Net::ServerSocket& listening,
         Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds);
    ~Impl();

    void run();
    void dispatch(Poco::Net::StreamSocket& connection);
    void stopAll(bool abortCurrent);

    Poco::Net::ServerSocket socket;
    std::shared_ptr<ConnectionRegistry> registry;
    Poco::SharedPtr<BoundedRequestHandlerFactory> handlers;
    // Reference counted: a worker keeps its dispatcher while it runs.
    Poco::Net::TCPServerDispatcher* own = nullptr;
    Poco::Net::TCPServerDispatcher* others = nullptr;
    Poco::Thread acceptor;
    Poco::RunnableAdapter<Impl> loop;
    std::atomic<bool> stopped{true};
    bool started = false;
};

BoundedHTTPServer::Impl::Impl(Poco::Net::HTTPRequestHandlerFactory::Ptr application, const Poco::Net::ServerSocket& listening,
                              Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds)
    : socket(listening)
    , registry(std::make_shared<ConnectionRegistry>(bounds, params->getKeepAliveTimeout()))
    , handlers(new BoundedRequestHandlerFactory(std::move(application), registry, bounds))
    , acceptor("BoundedHTTPServer")
    , loop(*this, &Impl::run)
{
    Poco::Net::TCPServerConnectionFactory::Ptr http =
        new Poco::Net::HTTPServerConnectionFactory(params, handlers);
    Poco::Net::TCPServerConnectionFactory::Ptr connections = new BoundedConnectionFactory(http, registry);
    Poco::ThreadPool& pool = Poco::ThreadPool::defaultPool();
    pool.addCapacity(2 * params->getMaxThreads());
    own = new Poco::Net::TCPServerDispatcher(connections, pool, params);
    others = new Poco::Net::TCPServerDispatcher(connections, pool, params);
}

BoundedHTTPServer::Impl::~Impl()
{
    stopAll(true);
    own->release();
    others->release();
}

void BoundedHTTPServer::Impl::run()
{
    while (!stopped)
    {
        try
        {
            if (socket.poll(PollStep, Poco::Net::Socket::SELECT_READ))
            {
                Poco::Net::StreamSocket connection = socket.acceptConnection();
                dispatch(connection);
            }
        }
        catch (const Poco::Exception& error)
        {
            Poco::ErrorHandler::handle(error);
        }
        catch (const std::exception& error)
        {
            Poco::ErrorHandler::handle(error);
        }
        catch (...)
        {
            Poco::ErrorHandler::handle();
        }
        registry->shutDownLate();
    }
}

void BoundedHTTPServer::Impl::dispatch(Poco::Net::StreamSocket& connection)
{
    // Refused connections are closed when `connection` goes out of scope.
    if (!registry->admit(connection))
        return;
    connection.setNoDelay(true);
    Poco::Net::TCPServerDispatcher& workers = ConnectionRegistry::isOwnClient(connection.peerAddress().host()) ? *own : *others;
    const int refusedBefore = workers.refusedConnections();
    workers.enqueue(connection);
    // A full queue drops the connection without a worker ever seeing it.
    if (workers.refusedConnections() != refusedBefore)
        registry->release(connection);
}

void BoundedHTTPServer::Impl::stopAll(bool abortCurrent)
{
    if (stopped.exchange(true))
        return;
    if (started)
        acceptor.join();
    own->stop();
    others->stop();
    // Queued connections were dropped without a worker to release them.
    registry->clear();
    handlers->stopConnections(abortCurrent);
}

BoundedHTTPServer::BoundedHTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory, const Poco::Net::ServerSocket& socket,
                                     Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds)
    : m_impl(std::make_unique<Impl>(std::move(factory), socket, std::move(params), bounds))
{
}

BoundedHTTPServer::~BoundedHTTPServer() = default;

void BoundedHTTPServer::start()
{
    if (m_impl->started)
        return;
    m_impl->started = true;
    m_impl->stopped = false;
    m_impl->acceptor.start(m_impl->loop);
}

void BoundedHTTPServer::stopAll(bool abortCurrent)
{
    m_impl->stopAll(abortCurrent);
}

} // namespace kembo::platform
