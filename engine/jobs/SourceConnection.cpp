#include "jobs/SourceConnection.h"

#include "jobs/TlsContext.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>

#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace kembo::engine {

namespace {

using Poco::Net::Socket;

// How often a wait looks at the stop flag: a stop ends every wait of a job
// within about this long.
const Poco::Timespan StopCheckInterval(0, 50000);

// A head longer than this is no answer of a web server.
constexpr std::size_t MaxHeadSize = 64 * 1024;
constexpr std::size_t HeadReadSize = 4096;

using Poco::Net::SecureStreamSocket;

// The URI's port, or its scheme's well-known one (80, 443).
std::uint16_t portOf(const Poco::URI& uri)
{
    return uri.getPort() != 0 ? uri.getPort() : 80;
}

bool isAddress(const std::string& host)
{
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(host, address);
}

Poco::Net::CertificateValidationException notTrusted(const std::string& reason, const std::string& authority)
{
    return Poco::Net::CertificateValidationException("certificate not trusted: " + reason, authority);
}

// The end of the head (after its empty line), or npos while it is incomplete.
std::size_t headEnd(const std::string& bytes)
{
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

// Transfer codings are applied in order; chunked, when used, is the last.
bool isChunked(const Poco::Net::HTTPResponse& response)
{
    const std::string codings = response.get("Transfer-Encoding", "");
    const std::size_t comma = codings.rfind(',');
    const std::string last = Poco::trim(comma == std::string::npos ? codings : codings.substr(comma + 1));
    return Poco::icompare(last, "chunked") == 0;
}

bool hasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == Poco::Net::HTTPResponse::HTTP_NO_CONTENT ||
           status == Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED;
}

} // namespace

SourceConnection::SourceConnection(const Poco::URI& uri, Poco::Timespan timeout, const std::string& caFile,
                                   const std::atomic<bool>& stop, const platform::TargetRule* targets)
    : _uri(uri)
    , _timeout(timeout)
    , _stop(stop)
    , _targets(targets)
    , _secure(Poco::icompare(uri.getScheme(), "https") == 0)
{
    if (!_secure)
        return;
    SecureStreamSocket socket(TlsContext::forCaFile(caFile));
    // A name goes out as SNI; an address literal is never sent as one.
    if (!isAddress(_uri.getHost()))
        socket.setPeerHostName(_uri.getHost());
    _socket = socket;
}

SourceConnection::~SourceConnection()
{
    try
    {
        _socket.close();
    }
    catch (...)
    {
        // Closing only gives the descriptor back; nothing is lost when it fails.
    }
}

void SourceConnection::sendRequest(Poco::Net::HTTPRequest& request)
{
    request.setHost(_uri.getHost(), portOf(_uri));
    request.setKeepAlive(false);
    std::ostringstream head;
    request.write(head);
    connect();
    sendAll(head.str());
}

// A non-blocking connect, so that the wait for it can look at the stop flag.
// The socket stays non-blocking: every later wait is a poll of its own.
void SourceConnection::connect()
{
    _socket.connectNB(address());
    if (!waitFor(Socket::SELECT_WRITE | Socket::SELECT_ERROR, "connection to " + _uri.getAuthority()))
        throw Poco::Net::ConnectionAbortedException("Stopped while connecting", _uri.getAuthority());
    const int error = _socket.impl()->socketError();
    if (error == ECONNREFUSED)
        throw Poco::Net::ConnectionRefusedException(_uri.getAuthority());
    if (error != 0)
        throw Poco::Net::NetException(std::strerror(error), _uri.getAuthority(), error);
    _socket.setNoDelay(true);
    if (_secure)
        handshake();
}

Poco::Net::SocketAddress SourceConnection::address() const
{
    if (!_targets)
        return Poco::Net::SocketAddress(_uri.getHost(), portOf(_uri));
    return Poco::Net::SocketAddress(_targets->checkedAddress(_uri.getHost()), portOf(_uri));
}

// The handshake ends with the chain checked; the host name is checked right
// after, before any byte of the request leaves.
void SourceConnection::handshake()
{
    SecureStreamSocket secure(_socket);
    TlsContext::clearRejection();
    for (;;)
    {
        int result = 0;
        try
        {
            result = secure.completeHandshake();
        }
        catch (const Poco::Net::SSLException&)
        {
            const std::string reason = TlsContext::rejection();
            if (!reason.empty())
                throw notTrusted(reason, _uri.getAuthority());
            throw;
        }
        if (result == 1)
            break;
        if (result == 0)
            throw Poco::Net::SSLConnectionUnexpectedlyClosedException(_uri.getAuthority());
        if (!waitFor(waitModeAfter(result, Socket::SELECT_READ), "TLS handshake with " + _uri.getAuthority()))
            throw Poco::Net::ConnectionAbortedException("Stopped during the TLS handshake", _uri.getAuthority());
    }
    checkHostName();
}

void SourceConnection::checkHostName()
{
    const SecureStreamSocket secure(_socket);
    const std::string& host = _uri.getHost();
    const Poco::Net::X509Certificate certificate = secure.peerCertificate();
    X509* x509 = const_cast<X509*>(certificate.certificate());
    const bool matches = isAddress(host) ? X509_check_ip_asc(x509, host.c_str(), 0) == 1
                                         : X509_check_host(x509, host.c_str(), host.size(), 0, nullptr) == 1;
    if (!matches)
        throw notTrusted("hostname mismatch (the certificate is not for " + host + ")", _uri.getAuthority());
}

// What a socket call that moved nothing waits for: a TLS session may have to
// read in order to write and the other way round, and says which; plain
// TCP waits for what the call wanted.
int SourceConnection::waitModeAfter(int result, int plainMode) const
{
    if (!_secure)
        return plainMode;
    return result == SecureStreamSocket::ERR_SSL_WANT_WRITE ? Socket::SELECT_WRITE : Socket::SELECT_READ;
}

void SourceConnection::sendAll(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const int count = _socket.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0)
        {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (!waitFor(waitModeAfter(count, Socket::SELECT_WRITE), "sending to " + _uri.getAuthority()))
            throw Poco::Net::ConnectionAbortedException("Stopped while sending", _uri.getAuthority());
    }
}

void SourceConnection::receiveResponse(Poco::Net::HTTPResponse& response)
{
    for (;;)
    {
        std::string head;
        const std::size_t end = receiveHead(head);
        std::istringstream stream(head.substr(0, end));
        response.clear();
        response.read(stream);
        _pending = head.substr(end);
        // "101 Switching Protocols" never answers a plain GET; other 1xx
        // answers come before the real one.
        if (response.getStatus() < 100 || response.getStatus() >= 200)
            break;
    }
    chooseFraming(response);
}

// Collects bytes until the head's empty line; gives the head's length, the
// rest being the start of the body.
std::size_t SourceConnection::receiveHead(std::string& head)
{
    head = std::move(_pending);
    _pending.clear();
    char chunk[HeadReadSize];
    for (;;)
    {
        const std::size_t end = headEnd(head);
        if (end != std::string::npos)
            return end;
        if (head.size() > MaxHeadSize)
            throw Poco::Net::MessageException("Answer head too long", _uri.getAuthority());
        const std::size_t count = receiveSome(chunk, sizeof(chunk));
        if (count == 0 && _stop)
            throw Poco::Net::ConnectionAbortedException("Stopped while waiting for the answer", _uri.getAuthority());
        if (count == 0)
            throw Poco::Net::NoMessageException(head.empty() ? "Connection closed before an answer"
                                                             : "Connection closed inside the answer's head",
                                                _uri.getAuthority());
        head.append(chunk, count);
    }
}

void SourceConnection::chooseFraming(const Poco::Net::HTTPResponse& response)
{
    _chunks = ChunkedDecoder();
    _closed = false;
    if (hasNoBody(response.getStatus()))
    {
        _framing = Framing::Length;
        _remaining = 0;
        return;
    }
    if (isChunked(response))
    {
        _framing = Framing::Chunked;
        return;
    }
    if (!response.has("Transfer-Encoding") && response.hasContentLength())
    {
        Poco::UInt64 length = 0;
        if (!Poco::NumberParser::tryParseUnsigned64(Poco::trim(response.get("Content-Length")), length))
            throw Poco::Net::MessageException("Bad Content-Length", response.get("Content-Length"));
        _framing = Framing::Length;
        _remaining = length;
        return;
    }
    _framing = Framing::UntilClose;
}

std::size_t SourceConnection::read(char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size && !bodyEnded())
    {
        // Bytes that arrived are stored now rather than when a slow source
        // has filled the buffer: readers of the job wait for them.
        if (got > 0 && !moreArrived())
            break;
        const std::size_t count = readFramed(buffer + got, size - got);
        if (count == 0)
            break;
        got += count;
    }
    return got;
}

bool SourceConnection::moreArrived()
{
    return !_pending.empty() || _socket.available() > 0;
}

bool SourceConnection::bodyComplete() const
{
    return _framing != Framing::UntilClose && bodyEnded();
}

bool SourceConnection::bodyEnded() const
{
    switch (_framing)
    {
    case Framing::Length:
        return _remaining == 0;
    case Framing::Chunked:
        return _chunks.finished();
    case Framing::UntilClose:
        return _closed;
    }
    return true;
}

// Some body bytes; 0 when the connection closed or the stop flag was set.
std::size_t SourceConnection::readFramed(char* buffer, std::size_t size)
{
    if (_framing == Framing::Length)
    {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, _remaining));
        const std::size_t count = receiveSome(buffer, wanted);
        _remaining -= count;
        return count;
    }
    if (_framing == Framing::UntilClose)
    {
        const std::size_t count = receiveSome(buffer, size);
        _closed = count == 0 && !_stop;
        return count;
    }
    // A piece may hold nothing but framing; read on until body bytes come.
    while (!_chunks.finished())
    {
        const std::size_t count = receiveSome(buffer, size);
        if (count == 0)
            return 0;
        const std::size_t body = _chunks.decode(buffer, count);
        if (body > 0)
            return body;
    }
    return 0;
}

// Bytes kept after the head first, then straight from the socket into the
// caller's buffer. 0 when the connection closed or the stop flag was set.
std::size_t SourceConnection::receiveSome(char* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (!_pending.empty())
    {
        const std::size_t count = std::min(size, _pending.size());
        std::memcpy(buffer, _pending.data(), count);
        _pending.erase(0, count);
        return count;
    }
    const int wanted = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    for (;;)
    {
        const int count = _socket.receiveBytes(buffer, wanted);
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (count == 0)
            return 0;
        if (!waitFor(waitModeAfter(count, Socket::SELECT_READ), "data from " + _uri.getAuthority()))
            return 0;
    }
}

// True when the socket is ready, false when the stop flag was set first;
// Poco::TimeoutException when the timeout ends first. A timeout of 0 means
// none, as it does for a socket.
bool SourceConnection::waitFor(int mode, const std::string& waitingFor)
{
    const bool limited = _timeout > 0;
    const Poco::Timestamp started;
    while (!_stop)
    {
        const Poco::Timespan left = _timeout - Poco::Timespan(started.elapsed());
        if (limited && left <= 0)
            throw Poco::TimeoutException("Timed out waiting for " + waitingFor);
        const Poco::Timespan slice = limited ? std::min(left, StopCheckInterval) : StopCheckInterval;
        if (_socket.poll(slice, mode))
            return true;
    }
    return false;
}

} // namespace kembo::engine
