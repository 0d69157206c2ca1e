#pragma once

#include <Poco/Net/IPAddress.h>

#include <chrono>
#include <vector>

namespace kembo::engine {

/// The networks this machine is on: loopback and the network of each address
/// of its interfaces (address and mask). Peer queries are answered only when
/// they come from one of them; a query from anywhere else did not come from
/// an engine on this LAN.
///
/// The interface list is read when made and read again, at most once every
/// few seconds, when an address is not found (interfaces come and go).
/// One thread at a time; nothing throws except std::bad_alloc.
class LocalNetworks
{
public:
    struct Network
    {
        Poco::Net::IPAddress address;
        Poco::Net::IPAddress mask;
    };

    /// The networks of this machine's interfaces now.
    LocalNetworks();

    /// A fixed list, never read again (for tests).
    explicit LocalNetworks(std::vector<Network> networks);

    bool contains(const Poco::Net::IPAddress& address);

    /// The networks of this machine's interfaces, from getifaddrs(3).
    static std::vector<Network> ofInterfaces();

private:
    bool listed(const Poco::Net::IPAddress& address) const;

    std::vector<Network> _networks;
    bool _fixed = false;
    std::chrono::steady_clock::time_point _read;
};

} // namespace kembo::engine
