#include "jobs/SourceConnection.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Timestamp.h>

#include <algorithm>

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
