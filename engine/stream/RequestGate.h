#pragma once

#include <condition_variable>
#include <mutex>

namespace kembo::engine {

/// Counts the stream requests in progress so that the stream server can shut
/// down only after every handler has let go of the job manager, and wakes
/// handlers that wait for job data when it does.
///
/// Threads: every member may be called from any thread. `close` blocks until
/// every admitted request has called `leave`. Nothing throws.
class RequestGate
{
public:
    /// Admits one request; false once the gate is closed.
    bool enter();

    /// Ends a request admitted by `enter`.
    void leave();

    /// Refuses further requests, wakes every `pause`, and waits until the
    /// admitted requests have ended.
    void close();

    /// Waits up to `milliseconds` or until the gate closes; false when closed.
    bool pause(long milliseconds);

    bool isClosed() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _active = 0;
    bool _closed = false;
};

} // namespace kembo::engine
