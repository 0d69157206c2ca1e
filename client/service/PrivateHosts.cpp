#include "service/PrivateHosts.h"

#include "service/ClientSettings.h"

#include "profile/Profile.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>

namespace kembo::client {

namespace {

const std::string Section = "Download";
const std::string Key = "PrivateHostsAllowed";

std::vector<std::string> listedHosts(const std::string& programFolder)
{
    return platform::TargetRule::splitList(
        platform::Profile::getString(ClientSettings::kemboIniPath(programFolder), Section, Key));
}

} // namespace

std::string PrivateHosts::hostOf(const std::string& url)
{
    try
    {
        const Poco::URI uri(Poco::trim(url));
        const std::string scheme = Poco::toLower(uri.getScheme());
        if (scheme != "http" && scheme != "https")
            return {};
        return uri.getHost();
    }
    catch (const Poco::Exception&)
    {
        return {};
    }
}

void PrivateHosts::keep(const std::string& programFolder, const std::string& host)
{
    std::vector<std::string> hosts = listedHosts(programFolder);
    if (host.empty() || platform::TargetRule(hosts).allowsHost(host))
        return;
    hosts.push_back(host);
    platform::Profile::writeString(ClientSettings::kemboIniPath(programFolder), Section, Key,
                                   platform::TargetRule::joinList(hosts));
}

platform::TargetRule PrivateHosts::rule(const std::string& programFolder)
{
    return platform::TargetRule(listedHosts(programFolder));
}

} // namespace kembo::client
