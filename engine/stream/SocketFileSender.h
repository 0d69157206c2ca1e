#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Poco::Net {
class StreamSocket;
}

namespace kembo::engine {

/// Sends bytes of a data file straight to a connection's socket with
/// sendfile(2), so that they never pass through user space.
///
/// The caller must have flushed everything it wrote to the socket before the
/// first `send`, and write nothing else to it while it uses this object. A
/// peer that went away never raises SIGPIPE: the signal is held back on the
/// calling thread and discarded. The socket's send timeout is the longest
/// time the peer may accept no bytes (0: no limit); the socket is switched to
/// non-blocking mode during a `send` and back after it.
///
/// Lifetime: owns its own read-only handle on the file (closed by the
/// destructor); the socket must outlive it. Used by one thread at a time;
/// throws nothing.
class SocketFileSender
{
public:
    /// A file that cannot be opened, or is not a regular file, leaves the
    /// sender unusable: every `send` then answers std::nullopt.
    SocketFileSender(const std::string& path, Poco::Net::StreamSocket& socket);
    ~SocketFileSender();

    SocketFileSender(const SocketFileSender&) = delete;
    SocketFileSender& operator=(const SocketFileSender&) = delete;

    /// Sends `count` bytes from `offset`. Answers the bytes sent, fewer than
    /// `count` when the file ended early, the peer went away or the send
    /// timed out (the response must then end short); std::nullopt when
    /// sendfile cannot serve this file or socket at all, in which case
    /// nothing was sent and the caller copies the bytes itself.
    std::optional<std::uint64_t> send(std::uint64_t offset, std::uint64_t count);

private:
    enum class Step
    {
        Sent,
        Retry,
        Unsupported,
        Failed
    };

    Step sendOnce(std::uint64_t& offset, std::uint64_t count, std::uint64_t& sent);
    bool waitUntilWritable();

    Poco::Net::StreamSocket& _socket;
    int _fileFd = -1;
    int _socketFd = -1;
    bool _usable = false;
    bool _started = false;
};

} // namespace kembo::engine
