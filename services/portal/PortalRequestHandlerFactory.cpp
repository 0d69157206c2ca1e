/*
 * Picks the handler for a request by its path alone and creates a new one each time.
 */
#include "PortalRequestHandlerFactory.h"

#include "MediaRequestHandler.h"
#include "PortalRequestHandler.h"

#include <Poco/URI.h>
#include <Poco/Net/HTTPServerRequest.h>

namespace kembo::portal {

namespace {

const std::string mediaPrefix = "/media/";

std::string pathOf(const std::string& target)
{
	return target.substr(0, target.find('?'));
}

} // namespace

PortalRequestHandlerFactory::PortalRequestHandlerFactory(PortalContext& context, const PortalRoutes& routes, std::string mediaFolder, const MediaDigests& digests):
	_context(context),
	_routes(routes),
	_mediaFolder(std::move(mediaFolder)),
	_digests(digests)
{
}

Poco::Net::HTTPRequestHandler* PortalRequestHandlerFactory::createRequestHandler(const Poco::Net::HTTPServerRequest& request)
{
	const std::string path = pathOf(request.getURI());
	// A path shorter than the prefix just compares unequal. "/media/7.flv" hands "7.flv" to the
	// media handler, while "/media" falls through to the portal pages. The HTTP server deletes the
	// handler it gets.
	if (path.compare(0, mediaPrefix.size(), mediaPrefix) == 0)
		return new MediaRequestHandler(_mediaFolder, path.substr(mediaPrefix.size()), _digests);
	return new PortalRequestHandler(_context, _routes);
}

} // namespace kembo::portal
