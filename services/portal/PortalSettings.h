#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kembo::portal {

// Configuration of one portal instance (command line of kembo-portal, or set
// by tests). A plain value.
struct PortalSettings
{
	std::string dataDir = "portal-data";
	std::string bindAddress = "127.0.0.1";
	unsigned short port = 8890;
	// The address clients reach this portal at, ending with "/"; empty means
	// "http://<bind address>:<port>/" (127.0.0.1 for a wildcard bind).
	std::string publicRoot;
	std::string codePage = "GBK";
	bool media = true; // generate the sample media when seeding
	int pageSize = 8;
	int maxThreads = 8;
	int passwordIterations = 100000; // PBKDF2 rounds of new password records

	std::size_t loginFailureLimit = 5;
	std::chrono::seconds loginFailureWindow{300};
	std::size_t registrationLimit = 5;
	std::chrono::seconds registrationWindow{3600};
	std::size_t messageLimit = 30;
	std::chrono::seconds messageWindow{60};
};

} // namespace kembo::portal
