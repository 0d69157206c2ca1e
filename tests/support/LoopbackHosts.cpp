#include "support/LoopbackHosts.h"

#include "profile/Profile.h"

namespace kembo::test {

namespace {

const std::string Key = "PrivateHostsAllowed";

} // namespace

std::string LoopbackHosts::iniLine()
{
    return Key + "=" + Allowed + "\n";
}

void LoopbackHosts::allowIn(const std::string& iniPath)
{
    platform::Profile::writeString(iniPath, "Download", Key, Allowed);
}

platform::TargetRule LoopbackHosts::rule()
{
    return platform::TargetRule(platform::TargetRule::splitList(Allowed));
}

} // namespace kembo::test
