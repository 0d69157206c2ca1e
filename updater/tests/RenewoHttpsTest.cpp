// The real Renewo program with an https manifest address: nginx with a
// certificate of a test CA (added to the system's CA store of this test only)
// in front of the publisher's server. The manifest, its files and their
// signatures come over TLS only from a certificate that checks.

#include "ProgramFolder.h"
#include "Sha256.h"
#include "UpdateSite.h"

#include "support/NginxOrigin.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <memory>

namespace kembo::updater::test {
namespace {

using kembo::test::NginxOrigin;
using kembo::test::NginxSite;
using kembo::test::TestCertificates;

struct PublisherCase
{
    const char* name;
    const char* certificate; ///< of the https server: "good", "expired", "other-host"
    bool updated;
};

void PrintTo(const PublisherCase& publisher, std::ostream* out)
{
    *out << publisher.name;
}

class RenewoHttpsTest : public ::testing::TestWithParam<PublisherCase>
{
protected:
    void SetUp() override
    {
        if (!NginxOrigin::installed())
            GTEST_SKIP() << "https manifests not tested: /usr/sbin/nginx is not installed";
        certificates = std::make_unique<TestCertificates>(folder.root() + "/certificates");
        if (const std::string why = certificates->trustInSystemStore(); !why.empty())
            GTEST_SKIP() << "https manifests not tested: " << why;
        port = NginxOrigin::freePort();
        // "http://127.0.0.1:<port>" of the publisher's server.
        const std::string backend = site.url("");
        nginx = std::make_unique<NginxOrigin>(
            folder.root() + "/nginx", "0",
            std::vector<NginxSite>{{port, certificates->certificate(GetParam().certificate), certificates->key(),
                                    "location / { proxy_pass " + backend + "; }"}});
        ASSERT_TRUE(nginx->ready()) << "nginx did not start; see " << folder.root() << "/nginx";
        folder.write("Renewo.pub", site.key.publicPem());
        folder.setProfile("URL", httpsUrl("/manifest.xml"));
    }

    std::string httpsUrl(const std::string& path) const
    {
        return "https://localhost:" + std::to_string(port) + path;
    }

    UpdateSite site;
    ProgramFolder folder;
    std::unique_ptr<TestCertificates> certificates;
    std::uint16_t port = 0;
    std::unique_ptr<NginxOrigin> nginx;
};

TEST_P(RenewoHttpsTest, HttpsManifestCountsOnlyFromACertificateThatChecks)
{
    const std::string content = "new program data";
    site.publish("/files/Kembo.dat", content);
    // The site knows its files by their plain address; the manifest names them by the https one.
    site.serveManifest({{"4.1.9", httpsUrl("/files/Kembo.dat"), "", Sha256::hex(content.data(), content.size()),
                         std::to_string(content.size())}});

    const std::string errors = folder.run();

    if (GetParam().updated)
    {
        EXPECT_EQ(folder.read("Renewo/Kembo.dat"), content) << errors;
        EXPECT_EQ(folder.profile("Kembo.dat"), "4.1.9");
        return;
    }
    EXPECT_FALSE(folder.exists("Renewo/Kembo.dat"));
    EXPECT_FALSE(folder.profile("NewVersion").has_value());
    EXPECT_NE(errors.find("certificate"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Publishers, RenewoHttpsTest,
                         ::testing::Values(PublisherCase{"TrustedByTheSystemStore", "good", true},
                                           PublisherCase{"Expired", "expired", false},
                                           PublisherCase{"OtherHostName", "other-host", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kembo::updater::test
