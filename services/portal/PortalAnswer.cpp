#include "PortalAnswer.h"

namespace kembo::portal {

PortalAnswer PortalAnswer::text(std::string body)
{
	return {Kind::text, Poco::Net::HTTPResponse::HTTP_OK, std::move(body)};
}

PortalAnswer PortalAnswer::lines(std::initializer_list<std::string> lines)
{
	std::string body;
	for (const auto& line : lines) body += line + "\r\n";
	return text(std::move(body));
}

PortalAnswer PortalAnswer::xml(std::string body)
{
	return {Kind::xml, Poco::Net::HTTPResponse::HTTP_OK, std::move(body)};
}

PortalAnswer PortalAnswer::html(std::string body, Poco::Net::HTTPResponse::HTTPStatus status)
{
	return {Kind::html, status, std::move(body)};
}

std::string PortalAnswer::mediaType() const
{
	switch (kind)
	{
	case Kind::xml: return "text/xml";
	case Kind::html: return "text/html";
	case Kind::text: break;
	}
	return "text/plain";
}

} // namespace kembo::portal
