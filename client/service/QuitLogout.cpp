#include "service/QuitLogout.h"

#include "service/WebFetch.h"

namespace kembo::client {

QuitLogout::~QuitLogout()
{
    wait();
}

void QuitLogout::start(std::string address, std::chrono::milliseconds bound)
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([address = std::move(address), bound] {
        std::string ignored;
        WebFetch::Limits limits;
        limits.total = bound;
        WebFetch::fetchWithin(address, ignored, limits);
    });
}

void QuitLogout::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kembo::client
