#include "jobs/HostRules.h"

#include <Poco/Net/HTTPRequest.h>

#include <gtest/gtest.h>

using kembo::engine::HostRules;
using Poco::Net::HTTPRequest;

namespace {

bool isAddressPrefix(const std::string& entry)
{
    return entry.find_first_not_of("0123456789.") == std::string::npos;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HostRulesTest, BuiltInListHoldsPlaceholdersInTheDocumentedOrderOfKinds)
{
    const auto list = HostRules::builtInSiteList();
    const std::string kinds = "PDDPPDDDPD";
    ASSERT_EQ(list.size(), kinds.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const std::string& entry = list[i];
        EXPECT_EQ(isAddressPrefix(entry) ? 'P' : 'D', kinds[i]) << entry;
        if (isAddressPrefix(entry))
            EXPECT_TRUE(entry.rfind("192.0.2", 0) == 0 || entry.rfind("198.51.100", 0) == 0 ||
                        entry.rfind("203.0.113", 0) == 0)
                << entry;
        else
            EXPECT_TRUE(endsWith(entry, ".example") || endsWith(entry, "example.com") ||
                        endsWith(entry, "example.org") || endsWith(entry, "example.net"))
                << entry;
    }
}

TEST(HostRulesTest, RefererGoesForListedHostsAndTargetsNamingTheLastEntry)
{
    const auto builtIn = HostRules::builtInSiteList();
    const std::vector<std::string> custom = {"a.test", "b.test"};
    struct Case { const std::vector<std::string>* list; std::string host; std::string target; bool kept; };
    const Case cases[] = {
        {&builtIn, "192.0.2.10", "/v.flv", false},
        {&builtIn, "198.51.100.7", "/v.flv", false},
        {&builtIn, "video.example.com", "/v.flv", false},
        {&builtIn, "cdn.example.org", "/v.flv", false},
        {&builtIn, "127.0.0.1", "/v.flv", true},
        {&builtIn, "", "/v.flv", true},
        {&builtIn, "127.0.0.1", "/get?site=" + builtIn.back(), false},
        {&builtIn, "127.0.0.1", "/get?site=video.example.com", true},
        {&custom, "x.b.test", "/v.flv", false},
        {&custom, "127.0.0.1", "/b.test/v.flv", false},
        {&custom, "127.0.0.1", "/a.test/v.flv", true},
        {&custom, "video.example.com", "/v.flv", true},
    };
    for (const auto& c : cases)
    {
        HTTPRequest request(HTTPRequest::HTTP_GET, c.target, HTTPRequest::HTTP_1_1);
        if (!c.host.empty())
            request.setHost(c.host);
        request.set("Referer", "http://127.0.0.1/page");
        request.set("Accept", "*/*");
        HostRules::apply(request, *c.list);
        EXPECT_EQ(request.has("Referer"), c.kept) << c.host << " " << c.target;
        EXPECT_TRUE(request.has("Accept"));
    }
}

TEST(HostRulesTest, EmptyListKeepsTheReferer)
{
    HTTPRequest request(HTTPRequest::HTTP_GET, "/v.flv", HTTPRequest::HTTP_1_1);
    request.setHost("192.0.2.1");
    request.set("Referer", "http://127.0.0.1/page");
    HostRules::apply(request, {});
    EXPECT_TRUE(request.has("Referer"));
}

} // namespace
