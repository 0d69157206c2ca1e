#pragma once

#include "MediaDigests.h"
#include "PortalContext.h"
#include "PortalDatabase.h"
#include "PortalRoutes.h"
#include "PortalSettings.h"

#include <net/BoundedHTTPServer.h>

#include <memory>

namespace kembo::portal {

// One running portal: opens (and on first start seeds) the database under
// the data folder, generates missing sample media when media are enabled,
// and serves the pages and media over HTTP, with the connection bounds that
// keep this machine's own client served whatever other hosts do.
//
// The constructor does all of that and binds the socket (port 0 picks a
// free port); it throws Poco exceptions when the folder, the database or the
// socket cannot be set up. start() and stop() may be called from any one
// controlling thread, never from a request; a stopped portal does not start
// again. stop() cuts the connections in flight and returns once no request
// runs (`BoundedHTTPServer::stop`); the destructor stops the server first and
// never throws, so the requests are over before what they read goes away.
class PortalServer
{
public:
	explicit PortalServer(PortalSettings settings);
	~PortalServer();

	PortalServer(const PortalServer&) = delete;
	PortalServer& operator=(const PortalServer&) = delete;

	void start();
	void stop();

	unsigned short port() const;
	// The address clients use, ending with "/".
	const std::string& publicRoot() const;
	PortalDatabase& database();

	static std::string mediaFolder(const std::string& dataDir);

private:
	// The requests read everything declared before the server, which is
	// declared last so that it stops (and waits) before the rest goes.
	PortalSettings _settings;
	std::unique_ptr<PortalDatabase> _database;
	std::unique_ptr<PortalContext> _context;
	std::unique_ptr<PortalRoutes> _routes;
	MediaDigests _digests;
	std::unique_ptr<kembo::platform::BoundedHTTPServer> _server;
	unsigned short _port = 0;
	bool _running = false;
};

} // namespace kembo::portal
