#include "FileOrigin.h"

#include <Poco/Event.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <cstdlib>

namespace kembo::engine::test {

struct FileOrigin::State
{
    std::string body;
    std::uint64_t bytesPerSecond = 0;
    Poco::Event stopped{Poco::Event::EVENT_MANUALRESET};
};

namespace {

constexpr std::uint64_t Chunk = 4096;

// Start and end (exclusive) of "bytes=S-" or "bytes=S-E"; the whole body otherwise.
std::pair<std::uint64_t, std::uint64_t> rangeOf(const std::string& value, std::uint64_t size)
{
    const std::string prefix = "bytes=";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return {0, size};
    const std::size_t dash = value.find('-');
    const std::uint64_t start = std::strtoull(value.c_str() + prefix.size(), nullptr, 10);
    std::uint64_t end = size;
    if (dash != std::string::npos && dash + 1 < value.size())
        end = std::min<std::uint64_t>(std::strtoull(value.c_str() + dash + 1, nullptr, 10) + 1, size);
    return {std::min(start, end), end};
}

class BodyHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit BodyHandler(std::shared_ptr<FileOrigin::State> state)
        : _state(std::move(state))
    {
    }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        const std::uint64_t size = _state->body.size();
        auto [start, end] = std::make_pair(std::uint64_t{0}, size);
        response.setContentType("application/octet-stream");
        response.set("Accept-Ranges", "bytes");
        if (request.has("Range"))
        {
            std::tie(start, end) = rangeOf(request.get("Range"), size);
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
            response.set("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end - 1) + "/" + std::to_string(size));
        }
        response.setContentLength64(end - start);
        std::ostream& out = response.send();
        for (std::uint64_t position = start; position < end && out;)
        {
            const std::uint64_t count = std::min(Chunk, end - position);
            out.write(_state->body.data() + position, static_cast<std::streamsize>(count));
            out.flush();
            position += count;
            if (_state->bytesPerSecond != 0 && _state->stopped.tryWait(static_cast<long>(count * 1000 / _state->bytesPerSecond)))
                return;
        }
    }

private:
    std::shared_ptr<FileOrigin::State> _state;
};

class BodyHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit BodyHandlerFactory(std::shared_ptr<FileOrigin::State> state)
        : _state(std::move(state))
    {
    }

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new BodyHandler(_state);
    }

private:
    std::shared_ptr<FileOrigin::State> _state;
};

} // namespace

struct FileOrigin::Server
{
    Poco::Net::ServerSocket socket{Poco::Net::SocketAddress("127.0.0.1", 0)};
    std::unique_ptr<Poco::Net::HTTPServer> http;
};

FileOrigin::FileOrigin(std::string body, std::uint64_t bytesPerSecond)
    : _state(std::make_shared<State>())
    , _server(std::make_unique<Server>())
{
    _state->body = std::move(body);
    _state->bytesPerSecond = bytesPerSecond;
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(8);
    _server->http = std::make_unique<Poco::Net::HTTPServer>(new BodyHandlerFactory(_state), _server->socket, params);
    _server->http->start();
}

FileOrigin::~FileOrigin()
{
    _state->stopped.set();
    try
    {
        _server->http->stopAll(true);
    }
    catch (...)
    {
    }
}

std::string FileOrigin::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_server->socket.address().port()) + path;
}

} // namespace kembo::engine::test
