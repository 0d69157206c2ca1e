#pragma once

#include "net/ConnectionBounds.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>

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
/// workers may use.
///
/// Threads: construct, start and stop from one controlling thread; the
/// handler factory is called on the workers. `stopAll` stops accepting, drops
/// the queued connections and, with `abortCurrent`, shuts down the running
/// ones; it does not wait for running handlers. Nothing but the constructor
/// throws; the destructor stops the server.
class BoundedHTTPServer
{
public:
    /// `socket` must be bound and listening.
    BoundedHTTPServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory, const Poco::Net::ServerSocket& socket,
                      Poco::Net::HTTPServerParams::Ptr params, const ConnectionBounds& bounds = {});
    ~BoundedHTTPServer();

    BoundedHTTPServer(const BoundedHTTPServer&) = delete;
    BoundedHTTPServer& operator=(const BoundedHTTPServer&) = delete;

    void start();
    void stopAll(bool abortCurrent);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kembo::platform
