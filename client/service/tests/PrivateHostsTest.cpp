#include "service/PrivateHosts.h"

#include "service/tests/TempFolder.h"

#include "profile/Profile.h"

#include <gtest/gtest.h>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::TempFolder;

namespace {

TEST(PrivateHostsTest, HostOfTakesOnlyWebAddresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8890/", "127.0.0.1"},
        {"  HTTPS://Portal.Example/x?id=1 ", "portal.example"},
        {"http://[::1]:8000/v.flv", "::1"},
        {"ftp://10.0.0.5/x.flv", ""},
        {"/home/me/clip.flv", ""},
        {"kembo://http://a/x", ""},
        {"", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(PrivateHosts::hostOf(url), host) << url;
}

// The person's own entries stay; a host listed in any letter case is not
// added twice.
TEST(PrivateHostsTest, KeepAddsAHostOnceAndKeepsEveryEntry)
{
    TempFolder folder;
    const std::string ini = folder.path() + "Kembo.ini";
    platform::Profile::writeString(ini, "Download", "PrivateHostsAllowed", "nas.lan, 10.0.0.9");
    platform::Profile::writeString(ini, "Download", "P2P", "0");

    PrivateHosts::keep(folder.path(), "127.0.0.1");
    PrivateHosts::keep(folder.path(), "NAS.LAN");
    PrivateHosts::keep(folder.path(), "");
    PrivateHosts::keep(folder.path(), "127.0.0.1");

    EXPECT_EQ(platform::Profile::getString(ini, "Download", "PrivateHostsAllowed"), "nas.lan,10.0.0.9,127.0.0.1");
    EXPECT_EQ(platform::Profile::getString(ini, "Download", "P2P"), "0");
    EXPECT_TRUE(PrivateHosts::rule(folder.path()).allowsHost("Nas.Lan"));
    EXPECT_FALSE(PrivateHosts::rule(folder.path()).allowsHost("10.0.0.5"));
}

} // namespace
