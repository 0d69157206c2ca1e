#include "net/TargetRule.h"

#include <Poco/Net/IPAddress.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kembo::platform::test {
namespace {

using Poco::Net::IPAddress;

struct AddressCase
{
    const char* address;
    bool isPrivate;
};

// The edges of every refused range, and their neighbours outside it.
const AddressCase Addresses[] = {
    {"127.0.0.1", true},        {"127.255.255.254", true},   {"0.0.0.0", true},
    {"0.1.2.3", true},          {"10.0.0.1", true},          {"10.255.255.255", true},
    {"172.16.0.1", true},       {"172.31.255.255", true},    {"172.15.255.255", false},
    {"172.32.0.1", false},      {"192.168.1.1", true},       {"192.169.0.1", false},
    {"169.254.169.254", true},  {"169.253.0.1", false},      {"100.64.0.1", true},
    {"100.127.255.255", true},  {"100.63.255.255", false},   {"100.128.0.1", false},
    {"8.8.8.8", false},         {"11.0.0.1", false},         {"::1", true},
    {"::", true},               {"fe80::1", true},           {"febf::1", true},
    {"fec0::1", false},         {"fc00::1", true},           {"fdff:ffff::1", true},
    {"fe00::1", false},         {"::ffff:10.0.0.1", true},   {"::ffff:127.0.0.1", true},
    {"::ffff:192.168.0.10", true}, {"::ffff:8.8.8.8", false}, {"::10.0.0.1", true},
    {"2001:db8::1", false},     {"2606:4700::1111", false},
};

TEST(TargetRuleTest, ClassifiesEveryRange)
{
    for (const AddressCase& c : Addresses)
        EXPECT_EQ(TargetRule::isPrivate(IPAddress(c.address)), c.isPrivate) << c.address;
}

struct RefusalCase
{
    const char* host;    ///< as a URI names it
    const char* address; ///< what it resolved to
    const char* refusal; ///< "" when allowed
};

TEST(TargetRuleTest, RefusesPrivateTargetsWithTextUnlessListed)
{
    const TargetRule rule({" Portal.Example ", "", "127.0.0.1", "[fd00::5]", "media.lan."});
    const RefusalCase cases[] = {
        {"8.8.8.8", "8.8.8.8", ""},
        {"cdn.example", "8.8.4.4", ""},
        {"portal.example", "10.0.0.5", ""},
        {"PORTAL.EXAMPLE", "10.0.0.5", ""},
        {"portal.example.", "10.0.0.5", ""},
        {"media.lan", "192.168.1.20", ""},
        {"127.0.0.1", "127.0.0.1", ""},
        {"[fd00::5]", "fd00::5", ""},
        {"fd00:0::5", "fd00::5", ""},
        {"nas.local", "10.0.0.5", "nas.local resolves to a private address (10.0.0.5); add it to "
                                  "PrivateHostsAllowed to allow it"},
        // A listed address allows links that name it, not names that resolve to it.
        {"rebind.example", "127.0.0.1", "rebind.example resolves to a private address (127.0.0.1); add it to "
                                        "PrivateHostsAllowed to allow it"},
        {"127.0.0.2", "127.0.0.2", "127.0.0.2 is a private address; add it to PrivateHostsAllowed to allow it"},
        {"[::1]", "::1", "[::1] is a private address; add it to PrivateHostsAllowed to allow it"},
        {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1",
         "[::ffff:127.0.0.1] is a private address; add it to PrivateHostsAllowed to allow it"},
        {"portal.example.org", "10.0.0.5", "portal.example.org resolves to a private address (10.0.0.5); add it "
                                           "to PrivateHostsAllowed to allow it"},
    };
    for (const RefusalCase& c : cases)
        EXPECT_EQ(rule.refusal(c.host, IPAddress(c.address)), c.refusal) << c.host;
}

TEST(TargetRuleTest, CheckedAddressTakesLiteralsAsTheyAreAndThrowsTheRefusal)
{
    const TargetRule rule({"192.168.7.7"});
    EXPECT_EQ(rule.checkedAddress("93.184.216.34"), IPAddress("93.184.216.34"));
    EXPECT_EQ(rule.checkedAddress("192.168.7.7"), IPAddress("192.168.7.7"));
    EXPECT_EQ(rule.checkedAddress("[2001:db8::7]"), IPAddress("2001:db8::7"));
    for (const char* refused : {"127.0.0.1", "10.1.2.3", "[::1]", "[::ffff:10.0.0.1]", "0.0.0.0", "[fc00::1]"})
    {
        try
        {
            rule.checkedAddress(refused);
            ADD_FAILURE() << refused << " was not refused";
        }
        catch (const TargetRefusedException& error)
        {
            EXPECT_EQ(error.displayText(),
                      std::string("Refused: ") + refused + " is a private address; add it to PrivateHostsAllowed to "
                                                             "allow it");
        }
    }
}

TEST(TargetRuleTest, ListRoundTripsThroughItsStoredForm)
{
    EXPECT_EQ(TargetRule::splitList(" a.example , ,127.0.0.1,[::1] "),
              (std::vector<std::string>{"a.example", "127.0.0.1", "[::1]"}));
    EXPECT_EQ(TargetRule::splitList(""), std::vector<std::string>{});
    EXPECT_EQ(TargetRule::joinList({"a.example", "127.0.0.1", "[::1]"}), "a.example,127.0.0.1,[::1]");
    EXPECT_EQ(TargetRule::splitList(TargetRule::joinList({"x", "y"})), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(TargetRule({" x ", ""}).allowedHosts(), std::vector<std::string>{"x"});
}

} // namespace
} // namespace kembo::platform::test
