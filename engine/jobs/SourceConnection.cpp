#include "jobs/SourceConnection.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Timestamp.h>

#include <Poco/Net/NetException.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace kembo::engine {

namespace {

// How often a read that waits for data looks at the stop flag.
const Poco::Timespan StopCheckInterval(0, 200000);

std::uint16_t portOf(const Poco::URI& uri)
{
    return uri.getPort() != 0 ? uri.getPort() : 80;
}

} // namespace

// The session's own receive buffer is protected; a read must know whether
// bytes wait there before it polls the socket.
class SourceConnection::Session : public Poco::Net::HTTPClientSession
{
public:
    using HTTPClientSession::HTTPClientSession;

    bool hasBufferedBytes() const { return buffered() > 0; }
};

SourceConnection::SourceConnection(const Poco::URI& uri, Poco::Timespan timeout)
    : _session(std::make_unique<Session>(uri.getHost(), portOf(uri)))
    , _uri(uri)
    , _timeout(timeout)
{
    _session->setTimeout(timeout);
}

SourceConnection::~SourceConnection() = default;

void SourceConnection::sendRequest(Poco::Net::HTTPRequest& request)
{
    request.setHost(_uri.getHost(), portOf(_uri));
    _session->sendRequest(request);
}

void SourceConnection::receiveResponse(Poco::Net::HTTPResponse& response)
{
    _body = &_session->receiveResponse(response);
    _remaining = response.hasContentLength() ? response.getContentLength64() : UnknownLength;
    _rawBody = response.hasContentLength() && !response.getChunkedTransferEncoding();
}

std::size_t SourceConnection::read(char* buffer, std::size_t size, const std::atomic<bool>& stop)
{
    // A body of known length ends when its last byte is taken: a server that
    // keeps the connection open sends nothing more, so waiting for the socket
    // would only run into the timeout.
    if (_body == nullptr || _remaining == 0)
        return 0;
    if (_remaining != UnknownLength)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, _remaining));
    std::streambuf& body = *_body->rdbuf();
    std::size_t got = 0;
    while (got < size)
    {
        if (body.in_avail() <= 0 && _rawBody && !_session->hasBufferedBytes())
        {
            const std::size_t count = readSocket(buffer + got, size - got, stop);
            if (count == 0)
                break;
            got += count;
            continue;
        }
        if (body.in_avail() <= 0)
        {
            if (!waitForData(stop))
                break;
            // Reading through the stream buffer, not the istream, lets a
            // failure reach the caller instead of turning into a bad stream.
            if (body.sgetc() == std::char_traits<char>::eof())
                break;
        }
        const std::streamsize wanted =
            std::min<std::streamsize>(body.in_avail(), static_cast<std::streamsize>(size - got));
        got += static_cast<std::size_t>(body.sgetn(buffer + got, wanted));
    }
    if (_remaining != UnknownLength)
        _remaining -= got;
    return got;
}

// Once both buffers in front of the socket are empty, a body of known
// length is the socket's bytes as they are: taking them straight into the
// caller's buffer saves a copy and a poll for every 4 KiB, the size of those
// buffers. Another source of a job never reuses this connection, so the
// stream's own count may fall behind.
std::size_t SourceConnection::readSocket(char* buffer, std::size_t size, const std::atomic<bool>& stop)
{
    const int socket = _session->socket().impl()->sockfd();
    for (;;)
    {
        const ssize_t count = ::recv(socket, buffer, size, MSG_DONTWAIT);
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (count == 0)
            return 0; // closed early: the caller sees the body end, as through the stream
        if (errno == ECONNRESET)
            throw Poco::Net::ConnectionResetException(_uri.getAuthority());
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw Poco::IOException("Receive from " + _uri.getAuthority(), std::strerror(errno), errno);
        if (errno != EINTR && !waitForData(stop))
            return 0;
    }
}

bool SourceConnection::waitForData(const std::atomic<bool>& stop)
{
    if (_session->hasBufferedBytes())
        return !stop;
    // A timeout of 0 means none, as it does for the socket itself.
    const bool limited = _timeout > 0;
    const Poco::Timestamp started;
    while (!stop)
    {
        const Poco::Timespan left = _timeout - Poco::Timespan(started.elapsed());
        if (limited && left <= 0)
            throw Poco::TimeoutException("No data from " + _uri.toString());
        const Poco::Timespan slice = limited ? std::min(left, StopCheckInterval) : StopCheckInterval;
        if (_session->socket().poll(slice, Poco::Net::Socket::SELECT_READ))
            return true;
    }
    return false;
}

} // namespace kembo::engine
