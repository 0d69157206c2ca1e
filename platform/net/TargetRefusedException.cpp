#include "net/TargetRefusedException.h"

#include <typeinfo>

namespace kembo::platform {

POCO_IMPLEMENT_EXCEPTION(TargetRefusedException, Poco::Net::NetException, "Refused")

} // namespace kembo::platform
