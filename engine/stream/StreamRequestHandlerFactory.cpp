#include "stream/StreamRequestHandlerFactory.h"

#include "stream/StatusRequestHandler.h"
#include "stream/StreamRequestHandler.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>

namespace kembo::engine {

using Poco::Net::HTTPResponse;

StreamRequestHandlerFactory::StreamRequestHandlerFactory(JobLookup findJob, const EngineSettings& settings)
    : _findJob(std::move(findJob))
    , _settings(settings)
{
}

Poco::Net::HTTPRequestHandler* StreamRequestHandlerFactory::createRequestHandler(const Poco::Net::HTTPServerRequest& request)
{
    if (request.getURI() == "/")
        return new StatusRequestHandler(HTTPResponse::HTTP_BAD_REQUEST);
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET)
        return nullptr;
    if (!_gate.enter())
        return new StatusRequestHandler(HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
    try
    {
        return new StreamRequestHandler(_findJob, _settings, _gate);
    }
    catch (...)
    {
        _gate.leave();
        throw;
    }
}

void StreamRequestHandlerFactory::close()
{
    _gate.close();
}

} // namespace kembo::engine
