// A portal whose "RootUrl" is an https address: the web fetch trusts what the
// system's CA store trusts (here a test CA added to it) and nothing else.

#include "TempFolder.h"

#include "service/EndpointTable.h"
#include "service/WebFetch.h"

#include "support/NginxOrigin.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using kembo::client::EndpointTable;
using kembo::client::WebFetch;
using kembo::client::test::TempFolder;
using kembo::test::NginxOrigin;
using kembo::test::NginxSite;
using kembo::test::TestCertificates;

namespace {

const std::string Answer = "OK\r\nthe portal over https\r\n";

struct PortalCase
{
    const char* name;
    const char* site; ///< "plain" (http, redirecting to "good"), "good", "expired", "other-host", "self-signed"
    bool fetched;
};

void PrintTo(const PortalCase& portal, std::ostream* out)
{
    *out << portal.name;
}

class WebFetchHttpsTest : public ::testing::TestWithParam<PortalCase>
{
protected:
    void SetUp() override
    {
        if (!NginxOrigin::installed())
            GTEST_SKIP() << "https portals not tested: /usr/sbin/nginx is not installed";
        certificates = std::make_unique<TestCertificates>(m_folder.path() + "certificates");
        if (const std::string why = certificates->trustInSystemStore(); !why.empty())
            GTEST_SKIP() << "https portals not tested: " << why;
        for (const char* name : {"plain", "good", "expired", "other-host", "self-signed"})
            ports[name] = NginxOrigin::freePort();
        std::vector<NginxSite> sites{{ports["plain"], "", "",
                                      "location / { return 302 https://localhost:" + std::to_string(ports["good"]) +
                                          "$request_uri; }"}};
        for (const char* name : {"good", "expired", "other-host", "self-signed"})
            sites.push_back({ports[name], certificates->certificate(name), certificates->key(), ""});
        nginx = std::make_unique<NginxOrigin>(m_folder.path() + "nginx", "0", sites);
        std::filesystem::create_directories(nginx->file("Service"));
        std::ofstream(nginx->file("Service/answer.asp"), std::ios::binary) << Answer;
        ASSERT_TRUE(nginx->ready()) << "nginx did not start; see " << m_folder.path() << "nginx";
    }

    TempFolder m_folder;
    std::unique_ptr<TestCertificates> certificates;
    std::map<std::string, std::uint16_t> ports;
    std::unique_ptr<NginxOrigin> nginx;
};

TEST_P(WebFetchHttpsTest, HttpsRootUrlIsFetchedOnlyWithACertificateThatChecks)
{
    const PortalCase& portal = GetParam();
    const std::string scheme = std::string(portal.site) == "plain" ? "http" : "https";
    std::ofstream(EndpointTable::path(m_folder.path()))
        << "[URL]\r\nRootUrl=" << scheme << "://localhost:" << ports.at(portal.site) << "/\r\n";
    EndpointTable table;
    table.load(m_folder.path());
    std::string body;
    const WebFetch::Result result =
        WebFetch::fetchWithin(table.requestAddress("Service/answer.asp"), body, WebFetch::Limits{});
    if (portal.fetched)
    {
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(body, Answer);
        return;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.failure, WebFetch::Failure::None);
    EXPECT_TRUE(body.empty()) << body;
}

INSTANTIATE_TEST_SUITE_P(Portals, WebFetchHttpsTest,
                         ::testing::Values(PortalCase{"TrustedByTheSystemStore", "good", true},
                                           PortalCase{"RedirectFromHttp", "plain", true},
                                           PortalCase{"Expired", "expired", false},
                                           PortalCase{"OtherHostName", "other-host", false},
                                           PortalCase{"SelfSigned", "self-signed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
