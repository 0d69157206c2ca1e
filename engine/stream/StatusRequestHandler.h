#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>

namespace kembo::engine {

/// Answers every request with one fixed status and an empty body.
///
/// Created by the stream server's handler factory for one request and
/// destroyed by the HTTP server after it; runs on a server worker thread.
class StatusRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit StatusRequestHandler(Poco::Net::HTTPResponse::HTTPStatus status);

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

    /// Sends `status` with its standard reason phrase and no body.
    static void answer(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status);

private:
    Poco::Net::HTTPResponse::HTTPStatus _status;
};

} // namespace kembo::engine
