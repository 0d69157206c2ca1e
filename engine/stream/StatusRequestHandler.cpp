#include "stream/StatusRequestHandler.h"

#include <Poco/Net/HTTPServerResponse.h>

namespace kembo::engine {

StatusRequestHandler::StatusRequestHandler(Poco::Net::HTTPResponse::HTTPStatus status)
    : _status(status)
{
}

void StatusRequestHandler::handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    answer(response, _status);
}

void StatusRequestHandler::answer(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status)
{
    response.setStatusAndReason(status);
    response.setContentLength(0);
    response.send();
}

} // namespace kembo::engine
