#include "peers/LocalNetworks.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

#include <ifaddrs.h>
#include <sys/socket.h>

namespace kembo::engine {

namespace {

constexpr std::chrono::seconds RereadInterval(5);

bool sameNetwork(const Poco::Net::IPAddress& address, const LocalNetworks::Network& network)
{
    if (address.family() != network.address.family() || network.mask.family() != address.family())
        return false;
    return (address & network.mask) == (network.address & network.mask);
}

} // namespace

LocalNetworks::LocalNetworks()
    : _networks(ofInterfaces())
    , _read(std::chrono::steady_clock::now())
{
}

LocalNetworks::LocalNetworks(std::vector<Network> networks)
    : _networks(std::move(networks))
    , _fixed(true)
{
}

std::vector<LocalNetworks::Network> LocalNetworks::ofInterfaces()
{
    std::vector<Network> networks;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || !entry->ifa_netmask)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        try
        {
            const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            networks.push_back({Poco::Net::SocketAddress(entry->ifa_addr, size).host(),
                                Poco::Net::SocketAddress(entry->ifa_netmask, size).host()});
        }
        catch (const Poco::Exception&)
        {
            // An address the library cannot represent: not a network we answer.
        }
    }
    ::freeifaddrs(list);
    return networks;
}

bool LocalNetworks::contains(const Poco::Net::IPAddress& address)
{
    if (address.isLoopback())
        return true;
    if (listed(address))
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (_fixed || now - _read < RereadInterval)
        return false;
    _networks = ofInterfaces();
    _read = now;
    return listed(address);
}

bool LocalNetworks::listed(const Poco::Net::IPAddress& address) const
{
    for (const Network& network : _networks)
    {
        if (sameNetwork(address, network))
            return true;
    }
    return false;
}

} // namespace kembo::engine
