#pragma once

#include <Poco/Net/HTTPResponse.h>

#include <string>

namespace kembo::portal {

// One answer of a portal page: its kind (which fixes the media type), the
// HTTP status and the body in UTF-8. The server converts the body to the
// wire code page and names that code page in the Content-Type header.
struct PortalAnswer
{
	enum class Kind
	{
		text,
		xml,
		html
	};

	Kind kind = Kind::text;
	Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK;
	std::string body;

	static PortalAnswer text(std::string body);
	// Lines joined with CR LF, each ended by CR LF.
	static PortalAnswer lines(std::initializer_list<std::string> lines);
	static PortalAnswer xml(std::string body);
	static PortalAnswer html(std::string body, Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK);

	std::string mediaType() const;
};

} // namespace kembo::portal
