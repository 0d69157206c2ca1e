/*
 * Answers HTTP requests on a loopback port from a table of replies that the tests fill by path.
 * For each request the factory makes a handler, which asks answer() for the reply and then sends
 * it whole, cut short or without end. Test threads and handler threads share the table, the
 * counters and two flags under one mutex, and a single condition variable wakes whoever waits for
 * a change. Shutdown has an order: the stop flag is set and held answers are let go before the
 * server is stopped, because stopping waits for running handlers.
 */
#include "UpdateOrigin.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/URI.h>

#include <chrono>

namespace kembo::updater::test {

namespace {

using namespace Poco::Net;

class OriginHandler : public HTTPRequestHandler
{
public:
    explicit OriginHandler(UpdateOrigin& origin)
        : m_origin(origin)
    {
    }

    void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override
    {
        // Only the decoded path is looked up, so "/a?x=1" finds the reply set for "/a".
        const auto reply = m_origin.answer(Poco::URI(request.getURI()).getPath());
        if (!reply)
        {
            response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
            response.setContentLength(0);
            response.send();
            return;
        }
        response.setStatus(static_cast<HTTPResponse::HTTPStatus>(reply->status));
        if (!reply->location.empty())
            response.set("Location", reply->location);
        // Checked first, so an endless or trickled reply ignores dropAfter.
        if (reply->endless || reply->trickle)
        {
            sendWithoutEnd(response, *reply);
            return;
        }
        response.setContentLength(static_cast<std::streamsize>(reply->body.size()));
        if (!reply->dropAfter)
        {
            response.send() << reply->body;
            return;
        }
        // Promise the whole body, send part of it and close the connection.
        response.setKeepAlive(false);
        std::ostream& out = response.send();
        // Reads this many bytes straight from the body, so dropAfter must not be larger than the
        // body.
        out.write(reply->body.data(), static_cast<std::streamsize>(*reply->dropAfter));
        out.flush();
    }

private:
    /// Sends the body over and over until the client goes away (a write
    /// fails) or the origin stops.
    void sendWithoutEnd(HTTPServerResponse& response, const UpdateOrigin::Reply& reply)
    {
        // No total length can be announced for a body without end, so it goes out in chunks.
        response.setChunkedTransferEncoding(true);
        response.setKeepAlive(false);
        std::ostream& out = response.send();
        // An empty body becomes a single "x", so there is always something to send and the
        // remainder below is not taken by zero.
        const std::string& body = reply.body.empty() ? std::string(1, 'x') : reply.body;
        for (std::size_t at = 0; m_origin.serving() && out; at = (at + 1) % body.size())
        {
            if (!reply.trickle)
            {
                out.write(body.data(), static_cast<std::streamsize>(body.size()));
                continue;
            }
            // Flushed one by one, as a buffered byte would not reach the client before the pause.
            out.put(body[at]).flush();
            if (!m_origin.pause(*reply.trickle))
                break;
        }
    }

    UpdateOrigin& m_origin;
};

class OriginHandlerFactory : public HTTPRequestHandlerFactory
{
public:
    explicit OriginHandlerFactory(UpdateOrigin& origin)
        : m_origin(origin)
    {
    }

    HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override
    {
        // The server deletes the handler after the request.
        return new OriginHandler(m_origin);
    }

private:
    UpdateOrigin& m_origin;
};

} // namespace

UpdateOrigin::UpdateOrigin()
{
    // Port 0 lets the system pick a free port, which is read back for url().
    ServerSocket socket(SocketAddress("127.0.0.1", 0));
    m_port = socket.address().port();
    auto* params = new HTTPServerParams;
    // A held reply keeps its thread blocked, so other requests need further threads to be answered
    // meanwhile.
    params->setMaxThreads(4);
    m_server = std::make_unique<kembo::platform::BoundedHTTPServer>(new OriginHandlerFactory(*this), socket, params);
    m_server->start();
}

UpdateOrigin::~UpdateOrigin()
{
    {
        // The inner block ends the lock before release(), which takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    release();
    m_server->stop();
}

std::string UpdateOrigin::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void UpdateOrigin::set(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_replies[path] = std::move(reply);
}

int UpdateOrigin::hits(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
}

int UpdateOrigin::totalHits() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int total = 0;
    for (const auto& [path, count] : m_hits)
        total += count;
    return total;
}

bool UpdateOrigin::waitForHits(const std::string& path, int count, int timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                              [&] { return m_hits[path] >= count; });
}

void UpdateOrigin::release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Stays set for good: a reply marked hold that is requested later is answered at once.
    m_released = true;
    m_changed.notify_all();
}

bool UpdateOrigin::pause(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for returns the value of the condition, so a pause that runs its full time gives true.
    // A wake-up from release() or a new request does not shorten it.
    return !m_changed.wait_for(lock, pause, [&] { return m_stopping; });
}

bool UpdateOrigin::serving() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_stopping;
}

std::optional<UpdateOrigin::Reply> UpdateOrigin::answer(const std::string& path)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counted before the lookup and before any waiting, so waitForHits() sees a request that is
    // still held, and unknown paths count too.
    ++m_hits[path];
    m_changed.notify_all();
    const auto it = m_replies.find(path);
    if (it == m_replies.end())
        return std::nullopt;
    // A copy, because waiting gives up the mutex and set() may replace the table entry in the
    // meantime.
    const Reply reply = it->second;
    if (reply.hold)
        m_changed.wait(lock, [&] { return m_released; });
    return reply;
}

} // namespace kembo::updater::test
