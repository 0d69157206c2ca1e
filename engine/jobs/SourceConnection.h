#pragma once

#include "jobs/ChunkedDecoder.h"
#include "net/TargetRule.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kembo::engine {

/// One GET exchange of a download job with a source, on a new connection to
/// the URI's host and port: plain TCP for "http", TLS for "https" (see
/// `TlsContext`: the chain is checked against the system's CA store and the
/// "CAFile" setting, the name asked for against the certificate; the name is
/// sent as SNI). Every wait — for the connection, for the answer's
/// head, for body bytes — lasts at most the given timeout and looks at the
/// caller's stop flag every 50 ms, so a stopped job never sits in a wait
/// until the timeout ends. (Resolving a host name is the one wait that does
/// not look at it.)
///
/// An origin's host is resolved once and its address judged by the target
/// rule before anything is sent; the connection goes to that very address,
/// so a second answer of the resolver cannot move it elsewhere (TLS still
/// checks the certificate against the host's name). A holder of the peer
/// exchange is no origin: it is reached at the address discovery found,
/// usually one of the LAN's, unjudged.
///
/// The body is taken as the answer frames it: a "Content-Length", chunked
/// transfer coding (the framing removed), or the bytes up to the close of the
/// connection. `bodyComplete` then tells whether it arrived whole.
///
/// Not thread-safe: one connection thread owns it. Errors are Poco
/// exceptions: Poco::Net::ConnectionRefusedException and other
/// Poco::Net::NetException kinds, Poco::TimeoutException, Poco::IOException;
/// a stop seen while connecting or waiting for the head is a
/// Poco::Net::ConnectionAbortedException. A certificate that cannot be
/// trusted is a Poco::Net::CertificateValidationException whose message is
/// "certificate not trusted: " and the reason; no request is sent on such a
/// connection. Other TLS failures are Poco::Net::SSLException kinds. An
/// origin the rule refuses is a platform::TargetRefusedException, thrown by
/// `sendRequest` before any connection is made. The destructor closes the
/// connection.
class SourceConnection
{
public:
    /// How the answer's body is delimited.
    enum class Framing
    {
        Length,    ///< "Content-Length" bytes (also 0 for answers without a body)
        Chunked,   ///< chunked transfer coding
        UntilClose ///< everything up to the close of the connection
    };

    /// `caFile`: a PEM file of certificates trusted for https besides the
    /// system's store ("CAFile"); empty for none. `targets`: the rule an
    /// origin's address must pass ("PrivateHostsAllowed"), which outlives the
    /// connection; nullptr for a holder.
    SourceConnection(const Poco::URI& uri, Poco::Timespan timeout, const std::string& caFile,
                     const std::atomic<bool>& stop, const platform::TargetRule* targets);
    ~SourceConnection();

    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    /// Connects and sends the request head. The "Host" header is rewritten
    /// to its standard form (host, and ":" port unless the port is 80) and
    /// the connection is asked to close after the answer.
    void sendRequest(Poco::Net::HTTPRequest& request);

    /// Receives the answer's head (interim 1xx answers are passed over); the
    /// body is then read with `read`. A connection closed before a whole head
    /// arrived is a Poco::Net::NoMessageException.
    void receiveResponse(Poco::Net::HTTPResponse& response);

    /// Fills `buffer` with up to `size` body bytes and returns how many
    /// arrived: waits for the first byte, then takes what has arrived without
    /// waiting for more (0 only at the end of the body or when the stop flag
    /// is set). A body of known length ends with its last byte, whether or not
    /// the server keeps the connection open. Throws Poco::TimeoutException
    /// when nothing arrives within the timeout, Poco::Net::HTTPException on
    /// broken chunked framing.
    std::size_t read(char* buffer, std::size_t size);

    /// The body ended where its framing says it ends: its length reached, or
    /// its last chunk received. A body delimited only by the close of the
    /// connection is never complete: that close cannot be told from a break.
    bool bodyComplete() const;

    /// Known once the head has been received.
    Framing framing() const { return _framing; }

private:

    void connect();
    Poco::Net::SocketAddress address() const;
    void handshake();
    void checkHostName();
    int waitModeAfter(int result, int plainMode) const;
    void sendAll(const std::string& bytes);
    std::size_t receiveHead(std::string& head);
    void chooseFraming(const Poco::Net::HTTPResponse& response);
    bool bodyEnded() const;
    std::size_t readFramed(char* buffer, std::size_t size);
    /// Body bytes wait to be read without another wait.
    bool moreArrived();
    std::size_t receiveSome(char* buffer, std::size_t size);
    bool waitFor(int mode, const std::string& waitingFor);

    Poco::URI _uri;
    Poco::Timespan _timeout;
    const std::atomic<bool>& _stop;
    const platform::TargetRule* _targets;
    bool _secure = false; ///< "https": _socket is a Poco::Net::SecureStreamSocket
    Poco::Net::StreamSocket _socket;
    std::string _pending; ///< bytes received after the head, not yet read

    Framing _framing = Framing::Length;
    std::uint64_t _remaining = 0; ///< body bytes still to come (Framing::Length)
    ChunkedDecoder _chunks;
    bool _closed = false; ///< the source closed the connection
};

} // namespace kembo::engine
