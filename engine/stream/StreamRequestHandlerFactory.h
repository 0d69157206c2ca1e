#pragma once

#include "stream/JobLookup.h"
#include "stream/RequestGate.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

namespace kembo::engine {

struct EngineSettings;

/// Routes the stream server's requests: the bare path "/" gets 400 whatever
/// the method, a method other than GET gets no handler (the HTTP server then
/// answers 501), everything else a `StreamRequestHandler`.
///
/// Owned by the HTTP server (shared with the stream server); whatever
/// `findJob` reaches must outlive `close`, the settings the factory.
/// `createRequestHandler` runs on the server's worker threads.
class StreamRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    StreamRequestHandlerFactory(JobLookup findJob, const EngineSettings& settings);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

    /// Ends waiting responses and blocks until no handler can call `findJob`
    /// any more; later requests are answered 503 without calling it. Must not
    /// be called while holding a lock `findJob` takes, because a handler may
    /// be waiting for it there.
    void close();

private:
    JobLookup _findJob;
    const EngineSettings& _settings;
    RequestGate _gate;
};

} // namespace kembo::engine
