#pragma once

#include "net/TargetRule.h"

#include <string>

namespace kembo::client {

/// Whether the player may be handed an address itself, without the engine
/// (the fall-back when the engine does not deliver): the same target rule as
/// the engine's, with the same allow-list ("PrivateHostsAllowed"), so that a
/// link the engine would refuse cannot reach the user's own machine or LAN
/// through the player instead. A file of this machine is played as it is.
///
/// A value; `refusal` may run on any thread.
class DirectPlayRule
{
public:
    explicit DirectPlayRule(platform::TargetRule rule);

    /// An absolute path of this machine, not an address.
    static bool isLocalFile(const std::string& link);

    /// Judging `link` asks the resolver (an http(s) address that names its
    /// host rather than giving an address).
    static bool needsResolver(const std::string& link);

    /// Empty when the player may get `link`: a local file, or an http or
    /// https address whose host resolves to an address the rule allows.
    /// Otherwise the reason, which starts with "Refused: " or names the
    /// resolver's failure. May block for the resolver (`needsResolver`).
    std::string refusal(const std::string& link) const;

private:
    platform::TargetRule m_rule;
};

} // namespace kembo::client
