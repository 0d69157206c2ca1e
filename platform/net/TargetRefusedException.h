#pragma once

#include <Poco/Net/NetException.h>

namespace kembo::platform {

/// A download or a player was sent to an address of this machine or of its
/// own networks that the allow-list does not name (see TargetRule). Its
/// message says which host, which address and how to allow it; its name,
/// and so the start of its display text, is "Refused".
POCO_DECLARE_EXCEPTION(, TargetRefusedException, Poco::Net::NetException)

} // namespace kembo::platform
