#pragma once

#include <Poco/Net/HTTPRequestHandler.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace Poco {
class Logger;
}

namespace kembo::engine {

class Boss;
class Job;
class DataFileReader;
class RequestGate;
struct ByteRange;

/// Serves "/" + data name: the job's data file while the job downloads (the
/// response waits in 100 ms steps for bytes not yet present), or a finished
/// file of the data folder that has no job. Honours one "Range" of the forms
/// "bytes=START-" and "bytes=START-END"; any other Range value gets 400.
/// Paths that are not a well-formed data name get 404, so nothing outside the
/// data folder is ever read.
///
/// A waiting response sends what the job holds and then ends short (closing
/// the connection) when the job is asked to stop or its run has ended without
/// the bytes; it ends at once when the stream server shuts down.
///
/// Lifetime: created by `StreamRequestHandlerFactory` for one request after
/// `gate` admitted it; the destructor leaves the gate. Holds the job by
/// shared ownership for the whole response. Runs on a server worker thread;
/// exceptions end in a 404 (before the head is sent) or a short body, and are
/// logged on "Request".
class StreamRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    StreamRequestHandler(Boss& boss, RequestGate& gate);
    ~StreamRequestHandler() override;

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

private:
    void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const std::string& name);
    bool chooseRange(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, ByteRange& range);
    bool sendBody(DataFileReader& file, const ByteRange& range, std::ostream& body);
    /// How many of the `wanted` bytes at `position` may be read now, waiting
    /// in 100 ms steps while the job runs; 0 ends the response.
    std::size_t waitForBytes(std::uint64_t position, std::size_t wanted, std::ostream& body);
    bool waitForTotalLength();

    Boss& _boss;
    RequestGate& _gate;
    Poco::Logger& _logger;
    std::shared_ptr<Job> _job;
};

} // namespace kembo::engine
