#include "FakeTracker.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

namespace kembo::engine::test {

class FakeTracker::Handler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit Handler(std::shared_ptr<State> state) : _state(std::move(state)) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        std::string body;
        {
            std::lock_guard guard(_state->mutex);
            _state->targets.push_back(request.getURI());
            body = _state->body;
        }
        response.setContentType("text/plain");
        response.sendBuffer(body.data(), body.size());
    }

private:
    std::shared_ptr<State> _state;
};

class FakeTracker::Factory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit Factory(std::shared_ptr<State> state) : _state(std::move(state)) {}

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new Handler(_state);
    }

private:
    std::shared_ptr<State> _state;
};

FakeTracker::FakeTracker() : _state(std::make_shared<State>())
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    _server = std::make_unique<Poco::Net::HTTPServer>(new Factory(_state), socket, new Poco::Net::HTTPServerParams);
    _server->start();
}

FakeTracker::~FakeTracker()
{
    _server->stopAll(true);
}

std::string FakeTracker::endpoint() const
{
    return "127.0.0.1:" + std::to_string(_server->port());
}

void FakeTracker::setBody(const std::string& body)
{
    std::lock_guard guard(_state->mutex);
    _state->body = body;
}

std::vector<std::string> FakeTracker::targets() const
{
    std::lock_guard guard(_state->mutex);
    return _state->targets;
}

} // namespace kembo::engine::test
