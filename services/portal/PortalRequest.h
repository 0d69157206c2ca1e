#pragma once

#include "QueryParameters.h"

#include <string>

namespace kembo::portal {

// What a portal page gets from a request: its decoded query and the client's
// IP address (the key of sessions and rate limits).
struct PortalRequest
{
	QueryParameters query;
	std::string address;
};

} // namespace kembo::portal
