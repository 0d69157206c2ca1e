#include "browse/DirectPlayRule.h"

#include <gtest/gtest.h>

using namespace kembo;
using namespace kembo::client;

namespace {

std::string refused(const std::string& host)
{
    return "Refused: " + host + " is a private address; add it to PrivateHostsAllowed to allow it";
}

TEST(DirectPlayRuleTest, OnlyLocalFilesAndAllowedWebAddressesGoToThePlayer)
{
    const DirectPlayRule rule(platform::TargetRule({"192.168.1.20"}));
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/clip.flv", ""},
        {"/srv/data/0123456789abcdef0123456789abcdef.flv?id=7", ""},
        {"http://93.184.216.34/v.flv", ""},
        {"https://192.168.1.20:8443/v.mp4", ""},
        {"http://127.0.0.1:631/admin/conf/cupsd.conf", refused("127.0.0.1")},
        {"http://192.168.1.1/cgi-bin/backup.cfg?id=1", refused("192.168.1.1")},
        {"http://10.0.0.5/x?id=1&action=播放", refused("10.0.0.5")},
        {"http://[::1]:8000/v.flv", refused("::1")},
        {"http://[::ffff:10.0.0.1]/v.flv", refused("::ffff:10.0.0.1")},
        {"ftp://93.184.216.34/v.flv",
         "Refused: only http and https addresses are played without the engine: ftp://93.184.216.34/v.flv"},
        {"file:///etc/passwd", "Refused: only http and https addresses are played without the engine: file:///etc/passwd"},
    };
    for (const auto& [link, refusal] : cases)
    {
        EXPECT_EQ(rule.refusal(link), refusal) << link;
        EXPECT_FALSE(DirectPlayRule::needsResolver(link)) << link;
    }
    EXPECT_TRUE(DirectPlayRule::needsResolver("http://media.example.com/v.flv"));
    EXPECT_TRUE(DirectPlayRule::isLocalFile("/home/me/clip.flv"));
    EXPECT_FALSE(DirectPlayRule::isLocalFile("http://a/clip.flv"));
}

} // namespace
