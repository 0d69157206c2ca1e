#pragma once

#include <Poco/Net/HTTPRequest.h>

#include <string>
#include <vector>

namespace kembo::engine {

/// Header rules for sites that refuse requests carrying a "Referer": the
/// "Referer" header is removed when the request's "Host" header contains any
/// entry of the site list, and also when the request target contains the
/// list's last entry.
class HostRules
{
public:
    /// The built-in site list: ten placeholder entries in the documented
    /// order of kinds (prefix, domain, domain, prefix, prefix, domain, domain,
    /// domain, prefix, domain).
    static std::vector<std::string> builtInSiteList();

    static void apply(Poco::Net::HTTPRequest& request, const std::vector<std::string>& siteList);
};

} // namespace kembo::engine
