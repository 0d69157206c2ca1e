#include "net/RunningConnections.h"

#include <Poco/Exception.h>

namespace kembo::platform {

bool RunningConnections::enter(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    m_sockets.emplace(socket.impl(), socket);
    return true;
}

void RunningConnections::leave(const Poco::Net::StreamSocket& socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sockets.erase(socket.impl()) > 0)
        m_left.notify_all();
}

void RunningConnections::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    for (auto& [key, socket] : m_sockets)
    {
        try
        {
            socket.shutdown();
        }
        catch (const Poco::Exception&)
        {
            // Already gone: its worker is on its way out.
        }
    }
}

bool RunningConnections::waitUntilNone(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_left.wait_for(lock, limit, [this] { return m_sockets.empty(); });
}

std::size_t RunningConnections::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sockets.size();
}

} // namespace kembo::platform
