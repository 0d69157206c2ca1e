#include "net/BoundedConnectionFactory.h"

#include "net/ConnectionRegistry.h"

#include <Poco/Net/TCPServerConnection.h>

namespace kembo::platform {

namespace {

class ReleasingConnection : public Poco::Net::TCPServerConnection
{
public:
    ReleasingConnection(const Poco::Net::StreamSocket& socket, std::unique_ptr<Poco::Net::TCPServerConnection> connection,
                        std::shared_ptr<ConnectionRegistry> registry)
        : Poco::Net::TCPServerConnection(socket)
        , m_connection(std::move(connection))
        , m_registry(std::move(registry))
    {
    }

    ~ReleasingConnection() override
    {
        m_connection.reset();
        m_registry->release(socket());
    }

    void run() override
    {
        // What it throws reaches this connection's start(), which catches it.
        m_connection->run();
    }

private:
    std::unique_ptr<Poco::Net::TCPServerConnection> m_connection;
    std::shared_ptr<ConnectionRegistry> m_registry;
};

} // namespace

BoundedConnectionFactory::BoundedConnectionFactory(Poco::Net::TCPServerConnectionFactory::Ptr connections,
                                                   std::shared_ptr<ConnectionRegistry> registry)
    : m_connections(std::move(connections))
    , m_registry(std::move(registry))
{
}

Poco::Net::TCPServerConnection* BoundedConnectionFactory::createConnection(const Poco::Net::StreamSocket& socket)
{
    try
    {
        std::unique_ptr<Poco::Net::TCPServerConnection> connection(m_connections->createConnection(socket));
        return new ReleasingConnection(socket, std::move(connection), m_registry);
    }
    catch (...)
    {
        m_registry->release(socket);
        throw;
    }
}

} // namespace kembo::platform
