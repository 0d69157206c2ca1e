#pragma once

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>

namespace kembo::engine {

/// One GET exchange of a download job with a source, on a new connection to
/// the URI's host and port. Connecting, sending and receiving each wait at
/// most the given timeout; while the body is read the connection also looks
/// at the caller's stop flag a few times a second, so a stopped job does not
/// sit in a read until the timeout ends.
///
/// Not thread-safe: one connection thread owns it. Errors are Poco
/// exceptions (Poco::Net::NetException, Poco::TimeoutException, ...).
/// The destructor closes the connection.
class SourceConnection
{
public:
    SourceConnection(const Poco::URI& uri, Poco::Timespan timeout);
    ~SourceConnection();

    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    /// Sends the request head. The "Host" header is rewritten to its
    /// standard form (host, and ":" port unless the port is 80).
    void sendRequest(Poco::Net::HTTPRequest& request);

    /// Receives the response head; the body is then read with `read`.
    void receiveResponse(Poco::Net::HTTPResponse& response);

    /// Fills `buffer` with up to `size` body bytes and returns how many
    /// arrived: fewer only at the end of the body or when `stop` became true.
    /// A body of known length ends with its last byte, whether or not the
    /// server keeps the connection open. Throws Poco::TimeoutException when
    /// nothing arrives within the timeout.
    std::size_t read(char* buffer, std::size_t size, const std::atomic<bool>& stop);

private:
    bool waitForData(const std::atomic<bool>& stop);
    std::size_t readSocket(char* buffer, std::size_t size, const std::atomic<bool>& stop);

    class Session;
    std::unique_ptr<Session> _session;
    Poco::URI _uri;
    Poco::Timespan _timeout;
    std::istream* _body = nullptr;

    static constexpr std::uint64_t UnknownLength = ~std::uint64_t{0};
    std::uint64_t _remaining = UnknownLength; ///< body bytes still to come, when the length is known
    bool _rawBody = false; ///< the body is the socket's bytes as they come (a length, no chunks)
};

} // namespace kembo::engine
