#include "browse/DirectPlayRule.h"

#include "service/PrivateHosts.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>

namespace kembo::client {

DirectPlayRule::DirectPlayRule(platform::TargetRule rule)
    : m_rule(std::move(rule))
{
}

bool DirectPlayRule::isLocalFile(const std::string& link)
{
    return !link.empty() && link.front() == '/';
}

bool DirectPlayRule::needsResolver(const std::string& link)
{
    const std::string host = PrivateHosts::hostOf(link);
    Poco::Net::IPAddress address;
    return !isLocalFile(link) && !host.empty() && !Poco::Net::IPAddress::tryParse(host, address);
}

std::string DirectPlayRule::refusal(const std::string& link) const
{
    if (isLocalFile(link))
        return {};
    const std::string host = PrivateHosts::hostOf(link);
    if (host.empty())
        return "Refused: only http and https addresses are played without the engine: " + link;
    try
    {
        m_rule.checkedAddress(host);
        return {};
    }
    catch (const Poco::Exception& error)
    {
        return error.displayText();
    }
}

} // namespace kembo::client
