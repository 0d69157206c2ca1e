#pragma once

#include "MediaDigests.h"
#include "PortalRoutes.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

#include <string>

namespace kembo::portal {

// Sends "/media/..." to a MediaRequestHandler on the media folder and every
// other request to a PortalRequestHandler.
//
// Owned by the portal's HTTP server; called on server threads; the context and routes
// must outlive the server.
class PortalRequestHandlerFactory: public Poco::Net::HTTPRequestHandlerFactory
{
public:
	// `digests` must outlive the server too.
	PortalRequestHandlerFactory(PortalContext& context, const PortalRoutes& routes, std::string mediaFolder, const MediaDigests& digests);

	Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

private:
	PortalContext& _context;
	const PortalRoutes& _routes;
	std::string _mediaFolder;
	const MediaDigests& _digests;
};

} // namespace kembo::portal
