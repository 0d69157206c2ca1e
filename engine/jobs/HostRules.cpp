#include "jobs/HostRules.h"

namespace kembo::engine {

namespace {

const std::string Referer = "Referer";

bool containsAny(const std::string& text, const std::vector<std::string>& entries)
{
    for (const auto& entry : entries)
    {
        if (text.find(entry) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> HostRules::builtInSiteList()
{
    // Placeholders from the documentation ranges; operators set their own
    // list with the "SiteList" key.
    return {
        "192.0.2.",           // prefix
        "video.example.com",  // domain
        "example.org",        // domain
        "198.51.100.",        // prefix
        "203.0.113.",         // prefix
        "media.example.net",  // domain
        "clips.example.com",  // domain
        "tv.example.org",     // domain
        "192.0.2",            // prefix, cut short
        "stream.example.net", // domain
    };
}

void HostRules::apply(Poco::Net::HTTPRequest& request, const std::vector<std::string>& siteList)
{
    if (siteList.empty())
        return;
    const std::string host = request.get(Poco::Net::HTTPRequest::HOST, "");
    if (containsAny(host, siteList) || request.getURI().find(siteList.back()) != std::string::npos)
        request.erase(Referer);
}

} // namespace kembo::engine
