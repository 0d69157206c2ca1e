#pragma once

#include "net/ConnectionBounds.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

#include <memory>

namespace kembo::platform {

class ConnectionRegistry;

/// Stands between the HTTP connections of a `BoundedHTTPServer` and the
/// application's handler factory: stops a connection's head time when its
/// request head is complete and starts it again when the response is over,
/// and gives each response the send time-out its client is due (none for
/// this machine's own clients, bounded for everyone else).
///
/// The connections listen to this factory's `serverStopped`, not to the
/// wrapped one's.
/// Threads: called on the server's workers; the wrapped factory must be safe
/// for that as well. Throws what the wrapped factory throws.
class BoundedRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    BoundedRequestHandlerFactory(Poco::Net::HTTPRequestHandlerFactory::Ptr application,
                                 std::shared_ptr<ConnectionRegistry> registry, const ConnectionBounds& bounds);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

    /// Tells every connection that the server has stopped; their sockets
    /// are shut down.
    void stopConnections();

    /// Lets go of the application's factory. Only once no connection runs
    /// or can start: no handler may be asked for after this.
    void releaseApplication();

private:
    Poco::Net::HTTPRequestHandlerFactory::Ptr m_application;
    std::shared_ptr<ConnectionRegistry> m_registry;
    ConnectionBounds m_bounds;
};

} // namespace kembo::platform
