/*
 * Serves HTTP requests on one socket from libevent callbacks. Incoming bytes collect in the
 * bufferevent until readRequests() finds a complete head; answer() parses it and hands it to the
 * service, whose callback leads to respond(). That callback may run at once or later, and
 * _answering, _reading and _readPaused keep the two cases apart so that requests are answered one
 * at a time and in order. Every ending goes through close(), which tells the owner. The object has
 * to be held by a shared_ptr before start(), since both the callback and close() rely on it.
 */
#include "HttpConnection.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timestamp.h>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include <sstream>
#include <utility>

namespace kembo::tracker {

namespace {

// An array and not a pointer, so that sizeof gives 5 and, less the final NUL, the 4 bytes to
// search for.
const char HeadEnd[] = "\r\n\r\n";

timeval timevalOf(std::chrono::seconds duration)
{
    return timeval{static_cast<time_t>(duration.count()), 0};
}

bool hasBody(const Poco::Net::HTTPRequest& request)
{
    return request.getChunkedTransferEncoding() || (request.hasContentLength() && request.getContentLength64() > 0);
}

} // namespace

HttpConnection::HttpConnection(event_base* loop, int socket, std::string source, TrackerService& service,
                               std::chrono::seconds timeout, ClosedHandler closed)
    : _buffer(bufferevent_socket_new(loop, socket, BEV_OPT_CLOSE_ON_FREE))
    , _headTimer(evtimer_new(loop, &HttpConnection::onHeadTimeout, this))
    , _source(std::move(source))
    , _service(service)
    , _timeout(timeout)
    , _closed(std::move(closed))
{
}

HttpConnection::~HttpConnection()
{
    // The timer and the buffer both carry a bare pointer to this object, so they are freed with it
    // and no callback can follow. Freeing the buffer also closes the socket.
    event_free(_headTimer);
    bufferevent_free(_buffer);
}

void HttpConnection::start()
{
    bufferevent_setcb(_buffer, &HttpConnection::onRead, &HttpConnection::onWritten, &HttpConnection::onEvent, this);
    const timeval writeTimeout = timevalOf(_timeout);
    // No read timeout is set, since each arriving byte would restart it; the head timer bounds
    // reading instead. The write timeout catches a client that does not take its answer.
    bufferevent_set_timeouts(_buffer, nullptr, &writeTimeout);
    bufferevent_enable(_buffer, EV_READ | EV_WRITE);
    waitForHead();
}

// The head's clock runs from the moment we wait for it, however slowly its
// bytes trickle in.
void HttpConnection::waitForHead()
{
    const timeval limit = timevalOf(_timeout);
    evtimer_add(_headTimer, &limit);
}

void HttpConnection::readRequests()
{
    evbuffer* input = bufferevent_get_input(_buffer);
    _reading = true;
    while (!_answering && !_closeWhenWritten)
    {
        const evbuffer_ptr end = evbuffer_search(input, HeadEnd, sizeof HeadEnd - 1, nullptr);
        if (end.pos < 0)
        {
            _reading = false;
            // With no end in sight and more than the limit buffered, the head can only be too
            // long. Otherwise the next read event starts the search again.
            if (evbuffer_get_length(input) > MaxHeadBytes)
                return close();
            return;
        }
        const std::size_t headLength = static_cast<std::size_t>(end.pos) + sizeof HeadEnd - 1;
        if (headLength > MaxHeadBytes)
            return close();
        std::string head(headLength, '\0');
        // Takes out just this head; requests sent right behind it stay in the buffer for the next
        // round of the loop.
        evbuffer_remove(input, head.data(), headLength);
        evtimer_del(_headTimer);
        answer(head);
    }
    _reading = false;
}

void HttpConnection::answer(const std::string& head)
{
    Poco::Net::HTTPRequest request;
    try
    {
        std::istringstream stream(head);
        request.read(stream);
    }
    catch (const Poco::Exception&)
    {
        // After a head that cannot be parsed there is no telling where the next request starts, so
        // the connection ends with this answer.
        return respond(Poco::Net::HTTPMessage::HTTP_1_1, {Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, ""}, false);
    }
    // The body is not read, so the next request could not be found after it.
    const bool keepAlive = request.getKeepAlive() && !hasBody(request);
    _answering = true;
    // A weak pointer, so that a pending answer does not keep a closed connection alive; if the
    // connection has gone by then, the result is dropped.
    const std::weak_ptr<HttpConnection> self = weak_from_this();
    _service.answer(request.getMethod(), request.getURI(), _source,
                    [self, version = request.getVersion(), keepAlive](const TrackerService::Answer& result) {
                        if (const std::shared_ptr<HttpConnection> connection = self.lock())
                            connection->respond(version, result, keepAlive);
                    });
    // The service has already answered within the call, respond() has cleared the flag, and the
    // loop in readRequests() goes on.
    if (!_answering)
        return;
    // Reading waits while the store answers, so a client cannot pile up input.
    _readPaused = true;
    bufferevent_disable(_buffer, EV_READ);
}

// The answer has the form engines have always seen: Date, Connection,
// Content-Type and Content-Length, in that order.
void HttpConnection::respond(const std::string& version, const TrackerService::Answer& result, bool keepAlive)
{
    Poco::Net::HTTPResponse response(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(result.status));
    // A 1.0 request is answered as 1.0, and whatever else the request named as 1.1.
    response.setVersion(version == Poco::Net::HTTPMessage::HTTP_1_0 ? version : Poco::Net::HTTPMessage::HTTP_1_1);
    response.setDate(Poco::Timestamp());
    response.setKeepAlive(keepAlive);
    response.setContentType("text/plain");
    response.setContentLength(static_cast<std::streamsize>(result.body.size()));
    std::ostringstream text;
    response.write(text);
    text << result.body;
    const std::string bytes = text.str();
    bufferevent_write(_buffer, bytes.data(), bytes.size());
    _answering = false;
    // Stops the loop in readRequests(); the close itself waits for onWritten(), so that the answer
    // is not cut off.
    _closeWhenWritten = !keepAlive;
    if (_closeWhenWritten)
        return;
    waitForHead();
    // Still inside the loop of readRequests(): calling it again here would nest one level deeper
    // for each request already in the buffer.
    if (_reading)
        return; // readRequests goes on with the next request
    if (std::exchange(_readPaused, false))
        bufferevent_enable(_buffer, EV_READ);
    // Requests that arrived before the pause are already buffered and may cause no further read
    // event, so they are looked for here.
    readRequests();
}

void HttpConnection::close()
{
    // This reference may be the last one when the function ends, so callers must not touch a
    // member after close() returns.
    const std::shared_ptr<HttpConnection> keep = shared_from_this(); // the owner lets go of it here
    bufferevent_disable(_buffer, EV_READ | EV_WRITE);
    evtimer_del(_headTimer);
    // The handler is taken out before it is called, so a second close() does not report the
    // connection again.
    if (_closed)
        std::exchange(_closed, nullptr)(*this);
}

void HttpConnection::onRead(bufferevent*, void* self)
{
    static_cast<HttpConnection*>(self)->readRequests();
}

void HttpConnection::onWritten(bufferevent*, void* self)
{
    // Runs when the output has drained, which also happens after answers that keep the connection
    // open; only a final answer closes it.
    auto* connection = static_cast<HttpConnection*>(self);
    if (connection->_closeWhenWritten)
        connection->close();
}

void HttpConnection::onEvent(bufferevent*, short, void* self)
{
    // End of input, an error or a write that timed out: nothing more to say.
    static_cast<HttpConnection*>(self)->close();
}

void HttpConnection::onHeadTimeout(int, short, void* self)
{
    // The limit is for the client's sending; time the service takes to answer must not cost the
    // client its connection.
    auto* connection = static_cast<HttpConnection*>(self);
    if (!connection->_answering)
        connection->close();
}

} // namespace kembo::tracker
