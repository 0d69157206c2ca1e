#include "net/BoundedConnectionFactory.h"

#include "net/ConnectionRegistry.h"
#include "net/RunningConnections.h"

#include <Poco/Net/TCPServerConnection.h>

namespace kembo::platform {

namespace {

class ReleasingConnection : public Poco::Net::TCPServerConnection
{
public:
    ReleasingConnection(const Poco::Net::StreamSocket& socket, std::unique_ptr<Poco::Net::TCPServerConnection> connection,
                        std::shared_ptr<ConnectionRegistry> registry, std::shared_ptr<RunningConnections> running)
        : Poco::Net::TCPServerConnection(socket)
        , m_connection(std::move(connection))
        , m_registry(std::move(registry))
        , m_running(std::move(running))
    {
    }

    ~ReleasingConnection() override
    {
        m_connection.reset();
        m_registry->release(socket());
        // Last: a server that waits for its connections may let go of what
        // their handlers use once this returns.
        m_running->leave(socket());
    }

    void run() override
    {
        // What it throws reaches this connection's start(), which catches it.
        m_connection->run();
    }

private:
    std::unique_ptr<Poco::Net::TCPServerConnection> m_connection;
    std::shared_ptr<ConnectionRegistry> m_registry;
    std::shared_ptr<RunningConnections> m_running;
};

/// A connection taken up while the server stops: its socket closes when the
/// worker lets it go.
class UnservedConnection : public Poco::Net::TCPServerConnection
{
public:
    using Poco::Net::TCPServerConnection::TCPServerConnection;

    void run() override {}
};

} // namespace

BoundedConnectionFactory::BoundedConnectionFactory(Poco::Net::TCPServerConnectionFactory::Ptr connections,
                                                   std::shared_ptr<ConnectionRegistry> registry,
                                                   std::shared_ptr<RunningConnections> running)
    : m_connections(std::move(connections))
    , m_registry(std::move(registry))
    , m_running(std::move(running))
{
}

Poco::Net::TCPServerConnection* BoundedConnectionFactory::createConnection(const Poco::Net::StreamSocket& socket)
{
    if (!m_running->enter(socket))
    {
        m_registry->release(socket);
        return new UnservedConnection(socket);
    }
    try
    {
        std::unique_ptr<Poco::Net::TCPServerConnection> connection(m_connections->createConnection(socket));
        return new ReleasingConnection(socket, std::move(connection), m_registry, m_running);
    }
    catch (...)
    {
        m_registry->release(socket);
        m_running->leave(socket);
        throw;
    }
}

} // namespace kembo::platform
