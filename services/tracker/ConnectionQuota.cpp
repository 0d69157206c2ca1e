/*
 * Counts open connections per address: take() adds one while the address is below its bound, and
 * each successful take() needs one release().
 */
#include "ConnectionQuota.h"

namespace kembo::tracker {

ConnectionQuota::ConnectionQuota(std::size_t perAddress)
    : _perAddress(perAddress)
{
}

bool ConnectionQuota::take(const std::string& address)
{
    std::size_t& open = _open[address];
    if (open >= _perAddress)
        return false;
    ++open;
    return true;
}

void ConnectionQuota::release(const std::string& address)
{
    const auto open = _open.find(address);
    // An address is forgotten with its last connection, so the map holds no entries for clients
    // long gone.
    if (open != _open.end() && --open->second == 0)
        _open.erase(open);
}

std::size_t ConnectionQuota::openFrom(const std::string& address) const
{
    const auto open = _open.find(address);
    return open == _open.end() ? 0 : open->second;
}

} // namespace kembo::tracker
