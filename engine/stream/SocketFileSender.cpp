#include "stream/SocketFileSender.h"

#include <Poco/Exception.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::engine {

namespace {

// sendfile moves at most about 2 GiB per call.
constexpr std::uint64_t MaxBytesPerCall = 1U << 30;

bool pipeSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

SocketFileSender::SocketFileSender(const std::string& path, Poco::Net::StreamSocket& socket)
    : _socket(socket)
{
    // Same flags as the copying reader: no links, no blocking on special files.
    _fileFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (_fileFd < 0)
        return;
    struct stat status {};
    if (::fstat(_fileFd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    _socketFd = socket.impl()->sockfd();
    _usable = _socketFd >= 0;
}

SocketFileSender::~SocketFileSender()
{
    if (_fileFd >= 0)
        ::close(_fileFd);
}

std::optional<std::uint64_t> SocketFileSender::send(std::uint64_t offset, std::uint64_t count)
{
    if (!_usable)
        return std::nullopt;
    // sendfile has no MSG_NOSIGNAL: a peer that closed would raise SIGPIPE
    // and end the whole process. Hold it back on this thread, then drop the
    // one this send caused.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const bool pendingBefore = pipeSignalPending();
    // A blocking sendfile spends its send timeout over the whole call, however
    // much it moves meanwhile: a reader that stops after a while would hold
    // the response for up to twice the time-out. Waiting for room here makes
    // the time-out mean what it says: no byte accepted for that long.
    const int flags = ::fcntl(_socketFd, F_GETFL);
    const bool madeNonBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(_socketFd, F_SETFL, flags | O_NONBLOCK) == 0;
    std::uint64_t sent = 0;
    Step step = Step::Sent;
    while (sent < count && (step == Step::Sent || step == Step::Retry))
        step = sendOnce(offset, count - sent, sent);
    if (madeNonBlocking)
        ::fcntl(_socketFd, F_SETFL, flags);
    if (!pendingBefore && pipeSignalPending())
    {
        const timespec now {};
        ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (step != Step::Unsupported)
        return sent;
    _usable = false;
    return std::nullopt;
}

SocketFileSender::Step SocketFileSender::sendOnce(std::uint64_t& offset, std::uint64_t count, std::uint64_t& sent)
{
    off_t position = static_cast<off_t>(offset);
    const ssize_t moved = ::sendfile(_socketFd, _fileFd, &position, static_cast<std::size_t>(std::min(count, MaxBytesPerCall)));
    if (moved > 0)
    {
        _started = true;
        sent += static_cast<std::uint64_t>(moved);
        offset += static_cast<std::uint64_t>(moved);
        return Step::Sent;
    }
    if (moved == 0)
        return Step::Failed; // the file is shorter than promised
    if (errno == EINTR)
        return Step::Retry;
    if (errno == EAGAIN)
        return waitUntilWritable() ? Step::Retry : Step::Failed;
    // Only before the first byte may the caller still copy instead.
    if (!_started && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        return Step::Unsupported;
    return Step::Failed;
}

bool SocketFileSender::waitUntilWritable()
{
    try
    {
        // No send timeout (0) waits for as long as the peer takes.
        const Poco::Timespan timeout = _socket.getSendTimeout();
        pollfd watched {_socketFd, POLLOUT, 0};
        const int milliseconds = timeout.totalMilliseconds() > 0 ? static_cast<int>(timeout.totalMilliseconds()) : -1;
        const int ready = ::poll(&watched, 1, milliseconds);
        return ready > 0 || (ready < 0 && errno == EINTR);
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

} // namespace kembo::engine
