#pragma once

#include <Poco/Net/TCPServerConnectionFactory.h>

#include <memory>

namespace kembo::platform {

class ConnectionRegistry;

/// Makes the connections of a `BoundedHTTPServer`: each runs the connection
/// the wrapped factory makes (HTTP) and, when it ends however it ends,
/// releases its socket from the registry, so that its address may connect
/// again.
///
/// Threads: called on the server's workers. Throws what the wrapped factory
/// throws.
class BoundedConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
    BoundedConnectionFactory(Poco::Net::TCPServerConnectionFactory::Ptr connections,
                             std::shared_ptr<ConnectionRegistry> registry);

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

private:
    Poco::Net::TCPServerConnectionFactory::Ptr m_connections;
    std::shared_ptr<ConnectionRegistry> m_registry;
};

} // namespace kembo::platform
