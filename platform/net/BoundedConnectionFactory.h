#pragma once

#include <Poco/Net/TCPServerConnectionFactory.h>

#include <memory>

namespace kembo::platform {

class ConnectionRegistry;
class RunningConnections;

/// Makes the connections of a `BoundedHTTPServer`: each runs the connection
/// the wrapped factory makes (HTTP) and, when it ends however it ends,
/// releases its socket from the registry, so that its address may connect
/// again, and then leaves `running`. A connection taken up after `running`
/// was closed is closed unserved.
///
/// Threads: called on the server's workers. Throws what the wrapped factory
/// throws.
class BoundedConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
    BoundedConnectionFactory(Poco::Net::TCPServerConnectionFactory::Ptr connections,
                             std::shared_ptr<ConnectionRegistry> registry, std::shared_ptr<RunningConnections> running);

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

private:
    Poco::Net::TCPServerConnectionFactory::Ptr m_connections;
    std::shared_ptr<ConnectionRegistry> m_registry;
    std::shared_ptr<RunningConnections> m_running;
};

} // namespace kembo::platform
