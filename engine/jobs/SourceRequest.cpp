#include "jobs/SourceRequest.h"

#include "jobs/HostRules.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

namespace kembo::engine {

namespace {

using Poco::Net::HTTPRequest;

const char* const FirstAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
const char* const RangeAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727";

std::string targetOf(const Poco::URI& uri)
{
    const std::string target = uri.getPathAndQuery();
    return target.empty() ? "/" : target;
}

bool isHttps(const Poco::URI& uri)
{
    return Poco::icompare(uri.getScheme(), "https") == 0;
}

bool isDowngrade(const std::string& referer, const Poco::URI& target)
{
    try
    {
        return isHttps(Poco::URI(referer)) && !isHttps(target);
    }
    catch (const Poco::SyntaxException&)
    {
        return false;
    }
}

} // namespace

HTTPRequest SourceRequest::first(const Poco::URI& uri, const std::vector<std::string>& siteList)
{
    HTTPRequest request(HTTPRequest::HTTP_GET, targetOf(uri), HTTPRequest::HTTP_1_1);
    request.set("Accept", "*/*");
    request.set("Accept-Encoding", "identity");
    request.set("Referer", uri.toString());
    request.set("Host", uri.getHost());
    request.set("User-Agent", FirstAgent);
    HostRules::apply(request, siteList);
    return request;
}

HTTPRequest SourceRequest::range(const Poco::URI& uri, const std::string& referer, std::uint64_t start,
                                 const Validator& validator, const std::vector<std::string>& siteList)
{
    return withRange(uri, referer, "bytes=" + std::to_string(start) + "-", validator, siteList);
}

HTTPRequest SourceRequest::window(const Poco::URI& uri, const std::string& referer, std::uint64_t first,
                                  std::uint64_t last, const Validator& validator,
                                  const std::vector<std::string>& siteList)
{
    return withRange(uri, referer, "bytes=" + std::to_string(first) + "-" + std::to_string(last), validator,
                     siteList);
}

HTTPRequest SourceRequest::withRange(const Poco::URI& uri, const std::string& referer, const std::string& range,
                                     const Validator& validator, const std::vector<std::string>& siteList)
{
    HTTPRequest request(HTTPRequest::HTTP_GET, targetOf(uri), HTTPRequest::HTTP_1_1);
    request.set("Accept-Encoding", "identity");
    if (!isDowngrade(referer, uri))
        request.set("Referer", referer);
    request.set("Host", uri.getHost());
    request.set("User-Agent", RangeAgent);
    request.set("Range", range);
    if (!validator.empty())
        request.set("If-Range", validator.value());
    HostRules::apply(request, siteList);
    return request;
}

} // namespace kembo::engine
