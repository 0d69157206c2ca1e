/*
 * Turns one HTTP request into one portal answer. handleRequest logs the request, refuses methods
 * other than GET and HEAD, splits the address into path and query, and passes what the routes
 * return to send(). Exceptions end in its two catch blocks, which build a short text answer and
 * hand it to sendSafely().
 */
#include "PortalRequestHandler.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/URI.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

namespace kembo::portal {

namespace {

std::string describe(const std::exception& e)
{
	// For a Poco exception what() carries only a general name, while displayText() adds the
	// message.
	const auto* poco = dynamic_cast<const Poco::Exception*>(&e);
	return poco ? poco->displayText() : e.what();
}

/// The request line for the log, with password values hidden: login and
/// registration carry them in the query.
std::string loggable(const std::string& target)
{
	std::string line = target;
	for (const char* key : {"passwd=", "password="})
	{
		// A match may also be the end of a longer name, such as "newpasswd=". The value runs to
		// the next "&" or the end of the line, so "passwd=abc&age=20" becomes "passwd=***&age=20".
		// The search then resumes just past the start of this match, which masks repeated keys
		// too.
		for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1))
		{
			const std::size_t value = at + std::char_traits<char>::length(key);
			const std::size_t end = line.find('&', value);
			line.replace(value, (end == std::string::npos ? line.size() : end) - value, "***");
		}
	}
	return line;
}

std::string pathOf(const std::string& uri)
{
	return uri.substr(0, uri.find_first_of("?#"));
}

} // namespace

PortalRequestHandler::PortalRequestHandler(PortalContext& context, const PortalRoutes& routes): _context(context), _routes(routes)
{
}

void PortalRequestHandler::send(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const PortalAnswer& answer)
{
	// Converted before the headers are set, because Content-Length must count the bytes of the
	// wire code page, not those of the UTF-8 text.
	const std::string body = _context.codec().fromUtf8(answer.body);
	response.setStatusAndReason(answer.status);
	response.setContentType(answer.mediaType() + "; charset=" + _context.codec().name());
	response.set("Cache-Control", "no-cache");
	response.setContentLength64(body.size());
	std::ostream& out = response.send();
	// HEAD gets the same headers as GET, including the length, but no body.
	if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD) out << body;
}

void PortalRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
	try
	{
		const std::string& method = request.getMethod();
		Poco::Logger::get("Portal.Request").information("%s %s", method, loggable(request.getURI()));
		if (method != Poco::Net::HTTPRequest::HTTP_GET && method != Poco::Net::HTTPRequest::HTTP_HEAD)
		{
			response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
			response.set("Allow", "GET, HEAD");
			response.setContentLength64(0);
			response.send();
			return;
		}
		const Poco::URI uri(request.getURI());
		PortalRequest portalRequest{QueryParameters(uri.getRawQuery(), _context.codec()), request.clientAddress().host().toString()};
		// Route keys have no leading slash: "/user/login.asp" becomes "user/login.asp", and "/"
		// becomes "", the index page. The check keeps substr(1) from throwing on an empty path.
		const std::string path = uri.getPath().empty() ? "" : uri.getPath().substr(1);
		send(request, response, _routes.answer(path, portalRequest));
	}
	catch (const Poco::SyntaxException&)
	{
		PortalAnswer refusal = PortalAnswer::text("请求地址不正确");
		refusal.status = Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
		sendSafely(request, response, refusal);
	}
	catch (const std::exception& e)
	{
		// The path only: the query holds form values, passwords among them.
		Poco::Logger::get("Portal").error("%s: %s", pathOf(request.getURI()), describe(e));
		PortalAnswer failure = PortalAnswer::text("服务器错误，请稍后再试");
		failure.status = Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
		sendSafely(request, response, failure);
	}
}

void PortalRequestHandler::sendSafely(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const PortalAnswer& answer)
{
	// Once the header has gone out, the status can no longer be changed.
	if (response.sent()) return;
	try
	{
		send(request, response, answer);
	}
	catch (const std::exception&)
	{
		// The connection is gone; there is nobody left to tell.
	}
}

} // namespace kembo::portal
