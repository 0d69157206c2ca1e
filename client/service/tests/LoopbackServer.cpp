#include "LoopbackServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::client::test {

namespace {

LoopbackServer::Reply notFound()
{
    LoopbackServer::Reply reply;
    reply.status = 404;
    reply.body = "<html>not here</html>";
    reply.contentType = "text/html";
    return reply;
}

class Handler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit Handler(std::shared_ptr<LoopbackServer::Shared> shared) : m_shared(std::move(shared)) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override
    {
        const std::string target = request.getURI();
        const std::string path = target.substr(0, target.find('?'));
        LoopbackServer::Answer answer;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->requests.push_back({target, request.get("User-Agent", "")});
            const auto found = m_shared->answers.find(path);
            if (found != m_shared->answers.end())
                answer = found->second;
        }
        LoopbackServer::Reply reply;
        if (answer)
            reply = answer(target);
        else
            reply = notFound();

        response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status));
        if (!reply.contentType.empty())
            response.setContentType(reply.contentType);
        if (!reply.location.empty())
            response.set("Location", reply.location);
        if (reply.chunked)
            response.setChunkedTransferEncoding(true);
        else
            response.setContentLength(static_cast<std::streamsize>(reply.body.size()));
        auto& out = response.send();
        const std::size_t first = std::min(reply.firstPart, reply.body.size());
        out.write(reply.body.data(), static_cast<std::streamsize>(first));
        out.flush();
        if (reply.stall) {
            std::unique_lock lock(m_shared->mutex);
            m_shared->closing.wait(lock, [this] { return m_shared->closed; });
        }
        out.write(reply.body.data() + first, static_cast<std::streamsize>(reply.body.size() - first));
    }

private:
    std::shared_ptr<LoopbackServer::Shared> m_shared;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit Factory(std::shared_ptr<LoopbackServer::Shared> shared) : m_shared(std::move(shared)) {}

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new Handler(m_shared);
    }

private:
    std::shared_ptr<LoopbackServer::Shared> m_shared;
};

} // namespace

LoopbackServer::LoopbackServer() : m_shared(std::make_shared<Shared>())
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto params = new Poco::Net::HTTPServerParams;
    params->setKeepAlive(false);
    m_server = std::make_unique<Poco::Net::HTTPServer>(new Factory(m_shared), socket, params);
    m_server->start();
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->closing.notify_all();
    try {
        m_server->stopAll(true);
    } catch (...) {
    }
}

std::string LoopbackServer::root() const
{
    return "http://127.0.0.1:" + std::to_string(m_server->port()) + "/";
}

void LoopbackServer::answer(const std::string& path, Reply reply)
{
    answer(path, Answer([reply](const std::string&) { return reply; }));
}

void LoopbackServer::answer(const std::string& path, Answer answer)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->answers[path] = std::move(answer);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

} // namespace kembo::client::test
