#pragma once

#include "stream/RequestGate.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

namespace kembo::engine {

class Boss;

/// Routes the stream server's requests: the bare path "/" gets 400 whatever
/// the method, a method other than GET gets no handler (the HTTP server then
/// answers 501), everything else a `StreamRequestHandler`.
///
/// Owned by the HTTP server (shared with the stream server); keeps a
/// non-owning reference to the job manager, which must outlive `close`.
/// `createRequestHandler` runs on the server's worker threads.
class StreamRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit StreamRequestHandlerFactory(Boss& boss);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

    /// Ends waiting responses and blocks until no handler uses the job
    /// manager any more; later requests are answered 503 without touching it.
    /// Must not be called while holding the job manager's lock, because a
    /// handler may be waiting for it in `Boss::findJob`.
    void close();

private:
    Boss& _boss;
    RequestGate _gate;
};

} // namespace kembo::engine
