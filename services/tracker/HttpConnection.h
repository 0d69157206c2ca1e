#pragma once

#include "TrackerService.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct bufferevent;
struct event;
struct event_base;

namespace kembo::tracker {

/// One accepted client connection on the event loop: reads request heads
/// (one at a time, so pipelined requests are answered in order), hands each
/// to the service, writes its answer and keeps the connection for the next
/// request when the client asks for keep-alive. A waiting connection costs
/// its buffers and two events, not a thread.
///
/// A request head must be complete within `timeout` of the moment the
/// connection starts waiting for it (after accepting, or after the previous
/// answer went out), and within MaxHeadBytes; writing an answer gets the same
/// time. Requests with a body are answered and the connection then closed.
///
/// Owned through a shared pointer by whoever accepted it; `closed` tells the
/// owner to let it go. Answers that arrive after it went are dropped. Lives
/// on the loop's thread; the destructor closes the socket and never throws.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>
{
public:
    static constexpr std::size_t MaxHeadBytes = 8192;

    using ClosedHandler = std::function<void(HttpConnection&)>;

    /// Takes over the connected socket `socket` from the IPv4 address `source`.
    HttpConnection(event_base* loop, int socket, std::string source, TrackerService& service, std::chrono::seconds timeout,
                   ClosedHandler closed);
    ~HttpConnection();

    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    /// Starts reading; call once, after a shared pointer owns the connection.
    void start();

    const std::string& source() const
    {
        return _source;
    }

private:
    void readRequests();
    void answer(const std::string& head);
    void respond(const std::string& version, const TrackerService::Answer& result, bool keepAlive);
    void waitForHead();
    void close();

    static void onRead(bufferevent* buffer, void* self);
    static void onWritten(bufferevent* buffer, void* self);
    static void onEvent(bufferevent* buffer, short what, void* self);
    static void onHeadTimeout(int, short, void* self);

    bufferevent* _buffer;
    event* _headTimer;
    const std::string _source;
    TrackerService& _service;
    const std::chrono::seconds _timeout;
    ClosedHandler _closed;
    bool _reading = false;    ///< inside readRequests
    bool _answering = false;  ///< a request is with the service
    bool _readPaused = false; ///< reading stopped until the service answers
    bool _closeWhenWritten = false;
};

} // namespace kembo::tracker
