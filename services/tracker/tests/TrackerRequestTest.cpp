/*
 * Checks how the tracker reads a request target, which has the form of a slash, an operation sign,
 * and a name, identifier and address separated by "@". Each target is parsed, written back as one
 * line by outcome() and compared with a table, so a single string covers every field.
 */
#include "TrackerRequest.h"

#include <gtest/gtest.h>

using kembo::tracker::TrackerRequest;

namespace {

const std::string Name = "0123456789abcdef0123456789abcdef.flv";
const std::string Id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// A parse written as "op name id address", or "-" when refused.
std::string outcome(const std::string& target)
{
    const std::optional<TrackerRequest> request = TrackerRequest::parse(target);
    if (!request)
        return "-";
    // Indexed by the numeric value of the operation, so the order here must follow the order of
    // that enumeration.
    const char* ops[] = {"?", "+", "-"};
    // A refusal is a bare "-", while an accepted withdrawal has its fields after the sign, so the
    // two cannot be confused.
    return std::string(ops[static_cast<int>(request->operation)]) + " " + request->dataName + " " + request->clientId + " " + request->address();
}

} // namespace

TEST(TrackerRequest, ReadsTheThreeFormsAndRefusesTheRest)
{
    // A good name has 32 lowercase hex digits, a dot and an extension, which may be in capitals.
    // The identifier must be lowercase with its hyphens. Only a query may leave out the port;
    // where one is given, 1 and 65535 pass while 0 and 65536 fail. Most refused rows differ from a
    // good target in one detail, so a failure points to the rule that broke.
    const std::pair<std::string, std::string> cases[] = {
        {"/?" + Name + "@" + Id + "@192.168.1.20:8000", "? " + Name + " " + Id + " 192.168.1.20:8000"},
        {"/+" + Name + "@" + Id + "@192.168.1.20:8000", "+ " + Name + " " + Id + " 192.168.1.20:8000"},
        {"/-" + Name + "@" + Id + "@10.0.0.1:65535", "- " + Name + " " + Id + " 10.0.0.1:65535"},
        // an engine that could not learn its address asks with a bare host
        {"/?" + Name + "@" + Id + "@127.0.0.1", "? " + Name + " " + Id + " 127.0.0.1"},
        {"/+" + Name + "@" + Id + "@127.0.0.1", "-"},
        {"/-" + Name + "@" + Id + "@127.0.0.1", "-"},
        {"/?0123456789abcdef0123456789abcdef.FLV@" + Id + "@1.2.3.4:1", "? 0123456789abcdef0123456789abcdef.FLV " + Id + " 1.2.3.4:1"},
        // wrong names
        {"/?0123456789ABCDEF0123456789abcdef.flv@" + Id + "@1.2.3.4:80", "-"},
        {"/?0123456789abcdef0123456789abcdef@" + Id + "@1.2.3.4:80", "-"},
        {"/?0123456789abcdef0123456789abcdef.@" + Id + "@1.2.3.4:80", "-"},
        {"/?0123456789abcdef0123456789abcdef.flvxx@" + Id + "@1.2.3.4:80", "-"},
        {"/?0123456789abcdef0123456789abcdef.f/v@" + Id + "@1.2.3.4:80", "-"},
        {"/?0123456789abcdef0123456789abcde.flv@" + Id + "@1.2.3.4:80", "-"},
        // wrong identifiers
        {"/?" + Name + "@6BA7B810-9DAD-11D1-80B4-00C04FD430C8@1.2.3.4:80", "-"},
        {"/?" + Name + "@6ba7b8109dad11d180b400c04fd430c8@1.2.3.4:80", "-"},
        {"/?" + Name + "@@1.2.3.4:80", "-"},
        // wrong addresses
        {"/+" + Name + "@" + Id + "@1.2.3.4:0", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.4:65536", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.4:", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.4:80x", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.256:80", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3:80", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.4.5:80", "-"},
        {"/+" + Name + "@" + Id + "@example.org:80", "-"},
        {"/+" + Name + "@" + Id + "@[::1]:80", "-"},
        {"/+" + Name + "@" + Id + "@1.2.3.4:80@x", "-"},
        // wrong shapes
        {"/" + Name + "@" + Id + "@1.2.3.4:80", "-"},
        {"/*" + Name + "@" + Id + "@1.2.3.4:80", "-"},
        {"?" + Name + "@" + Id + "@1.2.3.4:80", "-"},
        {"/?" + Name + "@" + Id, "-"},
        {"/?", "-"},
        {"/", "-"},
        {"", "-"},
    };
    // The target is printed on failure, since all rows share this one check.
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(outcome(target), expected) << target;
}
