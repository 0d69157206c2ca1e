#include "net/BoundedHTTPServer.h"

#include "net/BoundedConnectionFactory.h"
#include "net/BoundedRequestHandlerFactory.h"
#include "net/ConnectionRegistry.h"
#include "net/RunningConnections.h"

#include <Poco/ErrorHandler.h>
#include <Poco/Logger.h>
#include <Poco/Net/HTTPServerConnectionFactory.h>
#include <Poco/Net/TCPServerDispatcher.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <chrono>

#include <sys/socket.h>

namespace kembo::platform {

namespace {

// How often the accept loop looks for late heads when nobody connects.
const Poco::Timespan PollStep(0, 250000);

// How long a worker waits for its next connection before its thread goes
// back to the pool. A worker that begins to wait just after the stop woke the
// waiting ones sees the stop only then, and holds its pool thread (and the
// process's exit) that long.
const Poco::Timespan WorkerIdle(0, 100000);

} // namespace

struct BoundedHTTPServer::Impl
{
    Impl(Poco::Net::HTTPRequestHandlerFactory::Ptr application, const Poco::Net::ServerSocket& listening,
         Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds);
    ~Impl();

    void run();
    void dispatch(Poco::Net::StreamSocket& connection);
    void start();
    void stop();
    void stopAccepting();
    void waitForConnections();

    Poco::Net::ServerSocket socket;
    std::shared_ptr<ConnectionRegistry> registry;
    std::shared_ptr<RunningConnections> running = std::make_shared<RunningConnections>();
    Poco::SharedPtr<BoundedRequestHandlerFactory> handlers;
    // Reference counted: a worker keeps its dispatcher while it runs.
    Poco::Net::TCPServerDispatcher* own = nullptr;
    Poco::Net::TCPServerDispatcher* others = nullptr;
    Poco::Thread acceptor;
    Poco::RunnableAdapter<Impl> loop;
    std::function<void()> wakeHandlers;
    std::atomic<bool> accepting{false};
    bool started = false;
    bool stopped = false;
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
    Poco::Net::TCPServerConnectionFactory::Ptr connections = new BoundedConnectionFactory(http, registry, running);
    params->setThreadIdleTime(WorkerIdle);
    Poco::ThreadPool& pool = Poco::ThreadPool::defaultPool();
    pool.addCapacity(2 * params->getMaxThreads());
    own = new Poco::Net::TCPServerDispatcher(connections, pool, params);
    others = new Poco::Net::TCPServerDispatcher(connections, pool, params);
}

BoundedHTTPServer::Impl::~Impl()
{
    stop();
    own->release();
    others->release();
}

void BoundedHTTPServer::Impl::run()
{
    while (accepting)
    {
        try
        {
            if (socket.poll(PollStep, Poco::Net::Socket::SELECT_READ) && accepting)
            {
                Poco::Net::StreamSocket connection = socket.acceptConnection();
                dispatch(connection);
            }
        }
        catch (const Poco::Exception& error)
        {
            // Stopping shuts the listening socket down under the accept.
            if (accepting)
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

void BoundedHTTPServer::Impl::start()
{
    if (started || stopped)
        return;
    started = true;
    accepting = true;
    acceptor.start(loop);
}

void BoundedHTTPServer::Impl::stop()
{
    if (stopped)
        return;
    stopped = true;
    stopAccepting();
    running->close();
    handlers->stopConnections();
    try
    {
        if (wakeHandlers)
            wakeHandlers();
    }
    catch (const Poco::Exception& error)
    {
        Poco::ErrorHandler::handle(error);
    }
    catch (const std::exception& error)
    {
        Poco::ErrorHandler::handle(error);
    }
    waitForConnections();
    handlers->releaseApplication();
}

void BoundedHTTPServer::Impl::stopAccepting()
{
    accepting = false;
    // Wakes the accept loop's poll at once and refuses the backlog.
    ::shutdown(socket.impl()->sockfd(), SHUT_RDWR);
    if (started)
        acceptor.join();
    own->stop();
    others->stop();
    // Queued connections were dropped without a worker to release them.
    registry->clear();
}

void BoundedHTTPServer::Impl::waitForConnections()
{
    const std::chrono::seconds step(StopWarningSeconds);
    for (int waited = 1; !running->waitUntilNone(step); ++waited)
        Poco::Logger::get("BoundedHTTPServer")
            .warning("%z connections still run %d s after the server stopped", running->count(), waited * StopWarningSeconds);
}

BoundedHTTPServer::BoundedHTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory, const Poco::Net::ServerSocket& socket,
                                     Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds)
    : m_impl(std::make_unique<Impl>(std::move(factory), socket, std::move(params), bounds))
{
}

BoundedHTTPServer::~BoundedHTTPServer() = default;

void BoundedHTTPServer::onStopping(std::function<void()> wakeHandlers)
{
    m_impl->wakeHandlers = std::move(wakeHandlers);
}

void BoundedHTTPServer::start()
{
    m_impl->start();
}

void BoundedHTTPServer::stop()
{
    m_impl->stop();
}

} // namespace kembo::platform
