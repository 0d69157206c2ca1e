#pragma once

#include "PortalRoutes.h"

#include <Poco/Net/HTTPRequestHandler.h>

namespace kembo::portal {

// Answers one request for a portal page: decodes the query from the wire
// code page, asks the routes for the answer, converts it to the code page
// and names that code page in Content-Type. Answers GET and HEAD; other
// methods get 405.
//
// One instance per request, created by PortalRequestHandlerFactory on a
// server thread. handleRequest never throws: an address that does not parse
// gets 400, a failure inside a page a 500 answer (when nothing was sent yet)
// and a log entry.
class PortalRequestHandler: public Poco::Net::HTTPRequestHandler
{
public:
	PortalRequestHandler(PortalContext& context, const PortalRoutes& routes);

	void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

private:
	void send(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const PortalAnswer& answer);
	// send() unless something was sent already, swallowing connection errors.
	void sendSafely(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const PortalAnswer& answer);

	PortalContext& _context;
	const PortalRoutes& _routes;
};

} // namespace kembo::portal
