#pragma once

#include "net/ConnectionBounds.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>

#include <functional>
#include <memory>

namespace kembo::platform {

/// An HTTP server (the networking library's connections, requests and
/// handlers) that keeps serving this machine's own clients (127.0.0.1, ::1)
/// whatever other clients do:
/// - this machine's own clients have workers and a queue of their own, each
///   as many as `params` says, so other connections never leave them without
///   a worker;
/// - one other address holds at most `bounds.connectionsPerAddress`
///   connections; a connection past that, or past a full queue, is closed at
///   once;
/// - a request head must be complete within `bounds.requestHead` of the
///   connection (or of the end of the keep-alive wait after the previous
///   response), not per byte; a late connection is shut down;
/// - a response to any other client ends when the client accepts no bytes
///   for `bounds.remoteSendStall`; one to this machine's own clients (a
///   paused player) may wait for ever.
///
/// The default thread pool's capacity is raised by the threads both sets of
/// workers may use; a worker idle for 0.1 s gives its thread back (the
/// idle time of `params` is set so).
///
/// Shutdown order (`stop`, which the destructor calls):
/// 1. no connection is accepted any more: the listening socket is shut down
///    (clients still in its backlog are refused) and the accept thread
///    joined; queued connections are closed unserved;
/// 2. every running connection's socket is shut down, which ends any read or
///    write a handler blocks on (a slow client mid-request, a paused
///    player);
/// 3. the function given to `onStopping` runs: handlers that wait for
///    anything else (a growing file) must be woken there;
/// 4. `stop` waits until every connection has ended and its handler is
///    destroyed (warning on the logger "BoundedHTTPServer" every
///    `StopWarningSeconds` while one still runs: a handler that neither
///    reads nor writes its socket nor is woken in step 3 is a fault);
/// 5. the server lets go of the application's factory.
/// After `stop` returns no handler runs or will run, and nothing of the
/// server refers to the application: its owner may free what the handlers
/// used. Worker threads may still hold the server's own bookkeeping, which
/// is reference counted. A stopped server does not start again.
///
/// Threads: construct, start and stop from one controlling thread, never
/// from a handler (stop would wait for itself); the handler factory is
/// called on the workers. Nothing but the constructor throws.
class BoundedHTTPServer
{
public:
    /// `socket` must be bound and listening; `stop` shuts it down.
    BoundedHTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory, const Poco::Net::ServerSocket& socket,
                      Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds = {});
    ~BoundedHTTPServer();

    BoundedHTTPServer(const BoundedHTTPServer&) = delete;
    BoundedHTTPServer& operator=(const BoundedHTTPServer&) = delete;

    static constexpr int StopWarningSeconds = 5;

    /// `wakeHandlers` runs on the stopping thread in step 3 of the stop,
    /// after the sockets are shut down; what it throws goes to
    /// `Poco::ErrorHandler`. Call
    /// before `start`.
    void onStopping(std::function<void()> wakeHandlers);

    /// Starts accepting; does nothing once started or stopped.
    void start();

    /// Stops in the order above; later calls return at once.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kembo::platform
