#include "net/BoundedRequestHandlerFactory.h"

#include "net/ConnectionRegistry.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequestImpl.h>

namespace kembo::platform {

namespace {

/// Runs the application's handler; when it is done (returned or thrown) the
/// connection's time for its next head begins.
class BoundedRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    BoundedRequestHandler(std::unique_ptr<Poco::Net::HTTPRequestHandler> application, ConnectionRegistry& registry,
                          const Poco::Net::StreamSocket& socket)
        : m_application(std::move(application))
        , m_registry(registry)
        , m_socket(socket)
    {
    }

    ~BoundedRequestHandler() override
    {
        m_application.reset();
        m_registry.responseEnded(m_socket);
    }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        m_application->handleRequest(request, response);
    }

private:
    std::unique_ptr<Poco::Net::HTTPRequestHandler> m_application;
    ConnectionRegistry& m_registry;
    Poco::Net::StreamSocket m_socket;
};

} // namespace

BoundedRequestHandlerFactory::BoundedRequestHandlerFactory(Poco::Net::HTTPRequestHandlerFactory::Ptr application,
                                                           std::shared_ptr<ConnectionRegistry> registry,
                                                           const ConnectionBounds& bounds)
    : m_application(std::move(application))
    , m_registry(std::move(registry))
    , m_bounds(bounds)
{
}

Poco::Net::HTTPRequestHandler* BoundedRequestHandlerFactory::createRequestHandler(const Poco::Net::HTTPServerRequest& request)
{
    // The server's connections hand over requests they made themselves, and
    // not as const objects: the socket may be reached.
    auto* connection = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(const_cast<Poco::Net::HTTPServerRequest*>(&request));
    if (!connection)
        return m_application->createRequestHandler(request);
    Poco::Net::StreamSocket& socket = connection->socket();
    m_registry->headArrived(socket);
    const bool own = ConnectionRegistry::isOwnClient(request.clientAddress().host());
    socket.setSendTimeout(own ? Poco::Timespan(0) : m_bounds.remoteSendStall);
    std::unique_ptr<Poco::Net::HTTPRequestHandler> application;
    try
    {
        application.reset(m_application->createRequestHandler(request));
    }
    catch (...)
    {
        m_registry->responseEnded(socket);
        throw;
    }
    if (!application)
    {
        // The connection answers by itself (501) and reads the next head.
        m_registry->responseEnded(socket);
        return nullptr;
    }
    return new BoundedRequestHandler(std::move(application), *m_registry, socket);
}

void BoundedRequestHandlerFactory::stopConnections()
{
    const bool abortCurrent = true;
    serverStopped(this, abortCurrent);
}

void BoundedRequestHandlerFactory::releaseApplication()
{
    m_application = nullptr;
}

} // namespace kembo::platform
