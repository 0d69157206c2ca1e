#include "net/TargetRule.h"

#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kembo::platform {

namespace {

using Poco::Net::IPAddress;

std::string withoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// "portal.example." and "portal.example" name the same host.
std::string withoutFinalDot(std::string name)
{
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    return name;
}

bool parseAddress(const std::string& host, IPAddress& address)
{
    return IPAddress::tryParse(withoutBrackets(host), address);
}

bool isPrivateV4(const std::uint8_t* b)
{
    return b[0] == 0                                   // "this network", 0.0.0.0
        || b[0] == 127                                 // loopback
        || b[0] == 10                                  // private
        || (b[0] == 172 && (b[1] & 0xF0) == 16)        // private 172.16/12
        || (b[0] == 192 && b[1] == 168)                // private
        || (b[0] == 100 && (b[1] & 0xC0) == 64)        // shared 100.64/10
        || (b[0] == 169 && b[1] == 254);               // link-local
}

// ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible, which also covers ::
// and ::1) reach the IPv4 address in their last four bytes.
bool carriesV4(const std::uint8_t* b)
{
    const std::array<std::uint8_t, 10> zeros{};
    if (std::memcmp(b, zeros.data(), zeros.size()) != 0)
        return false;
    return (b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0);
}

bool isPrivateV6(const std::uint8_t* b)
{
    if (carriesV4(b))
        return isPrivateV4(b + 12);
    return (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // link-local fe80::/10
        || (b[0] & 0xFE) == 0xFC;                  // unique-local fc00::/7
}

} // namespace

TargetRule::TargetRule(std::vector<std::string> allowedHosts)
{
    for (std::string& host : allowedHosts)
    {
        const std::string trimmed = Poco::trim(host);
        if (!trimmed.empty())
            _allowed.push_back(trimmed);
    }
}

std::vector<std::string> TargetRule::splitList(const std::string& text)
{
    const Poco::StringTokenizer tokens(
        text, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return {tokens.begin(), tokens.end()};
}

std::string TargetRule::joinList(const std::vector<std::string>& hosts)
{
    std::string text;
    for (const std::string& host : hosts)
        text += (text.empty() ? "" : ",") + host;
    return text;
}

bool TargetRule::isPrivate(const IPAddress& address)
{
    const auto* bytes = static_cast<const std::uint8_t*>(address.addr());
    return address.family() == IPAddress::IPv4 ? isPrivateV4(bytes) : isPrivateV6(bytes);
}

bool TargetRule::allowsHost(const std::string& host) const
{
    IPAddress address;
    if (parseAddress(host, address))
    {
        return std::any_of(_allowed.begin(), _allowed.end(), [&address](const std::string& entry) {
            IPAddress listed;
            return parseAddress(entry, listed) && listed == address;
        });
    }
    const std::string name = withoutFinalDot(host);
    return std::any_of(_allowed.begin(), _allowed.end(), [&name](const std::string& entry) {
        return Poco::icompare(withoutFinalDot(entry), name) == 0;
    });
}

std::string TargetRule::refusal(const std::string& host, const IPAddress& address) const
{
    if (!isPrivate(address) || allowsHost(host))
        return {};
    IPAddress literal;
    const std::string what = parseAddress(host, literal)
                                 ? host + " is a private address"
                                 : host + " resolves to a private address (" + address.toString() + ")";
    return what + "; add it to PrivateHostsAllowed to allow it";
}

IPAddress TargetRule::checkedAddress(const std::string& host) const
{
    IPAddress address;
    if (!parseAddress(host, address))
    {
        const Poco::Net::HostEntry::AddressList found = Poco::Net::DNS::hostByName(host).addresses();
        if (found.empty())
            throw Poco::Net::NoAddressFoundException(host);
        const auto v4 = std::find_if(found.begin(), found.end(),
                                     [](const IPAddress& each) { return each.family() == IPAddress::IPv4; });
        address = v4 != found.end() ? *v4 : found.front();
    }
    const std::string text = refusal(host, address);
    if (!text.empty())
        throw TargetRefusedException(text);
    return address;
}

} // namespace kembo::platform
