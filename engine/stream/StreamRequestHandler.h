#pragma once

#include "stream/JobLookup.h"

#include <Poco/Net/HTTPRequestHandler.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace Poco {
class Logger;
}

namespace kembo::engine {

class Job;
class DataFileReader;
class RequestGate;
class SocketFileSender;
struct ByteRange;
struct EngineSettings;

/// Serves "/" + data name: the job's data file while the job downloads, or a
/// finished file of the data folder that has no job. A range is sent as soon
/// as its bytes are present, wherever they lie; a response that waits tells
/// the job the offset it waits for (the job then fetches it first) and is
/// woken when the job stores bytes. Honours one "Range" of the forms
/// "bytes=START-" and "bytes=START-END"; any other Range value gets 400.
/// Paths that are not a well-formed data name get 404, so nothing outside the
/// data folder is ever read.
///
/// Who asks: a request from 127.0.0.1 or ::1 (this machine's player; other
/// engines on this machine count alike) is served as above, but only when
/// its "Host" names the server as a loopback host with its port
/// (LoopbackHost); otherwise 403. Every other client gets a file only when
/// it is a job's copy that `Job::servableToPeers` allows (complete, checked,
/// a media type); anything else gets 404, as a missing file does.
///
/// A waiting response sends what the job holds and then ends short (closing
/// the connection) when the job is asked to stop or its run has ended without
/// the bytes; it ends at once when the stream server shuts down.
///
/// Bytes already present go from the file to the socket with sendfile(2);
/// where that cannot be used they are copied through a buffer of the
/// engine's "BufferSize".
///
/// Lifetime: created by `StreamRequestHandlerFactory` for one request after
/// `gate` admitted it; the destructor leaves the gate. Holds the job by
/// shared ownership, and counts as its reader (so that its copy is never
/// evicted under it), for the whole response. Runs on a server worker thread;
/// exceptions end in a 404 (before the head is sent) or a short body, and are
/// logged on "Request".
class StreamRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    /// `findJob` and `settings` are the factory's and outlive the handler.
    StreamRequestHandler(const JobLookup& findJob, const EngineSettings& settings, RequestGate& gate);
    ~StreamRequestHandler() override;

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

private:
    void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const std::string& name);
    bool chooseRange(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, ByteRange& range);
    /// Without `sender`, or when it cannot serve this socket, the bytes are
    /// copied through a buffer.
    bool sendBody(DataFileReader& file, const ByteRange& range, std::ostream& body, SocketFileSender* sender);
    /// Sends from `position` at least `chunk` bytes (all that is present up
    /// to `end`) straight from the file; false when the body ended short,
    /// std::nullopt when the sender cannot be used.
    std::optional<bool> sendPresent(SocketFileSender& sender, std::uint64_t& position, std::size_t chunk, std::uint64_t end,
                                    std::ostream& body);
    /// How many of the `wanted` bytes at `position` may be read now (at
    /// least one), waiting while the job runs; 0 ends the response.
    std::size_t waitForBytes(std::uint64_t position, std::size_t wanted, std::ostream& body);
    /// Tells the job where this response waits.
    void want(std::uint64_t position);
    /// Waits for the job's next change or the bound of one step; false when
    /// the server shuts down.
    bool pauseForJob(std::uint64_t seen);
    bool waitForTotalLength();

    const JobLookup& _findJob;
    const EngineSettings& _settings;
    RequestGate& _gate;
    Poco::Logger& _logger;
    std::shared_ptr<Job> _job;
    bool _local = false;     // this machine's own player
    bool _reading = false;   // the job counts this response as its reader
    std::uint64_t _want = 0; // the job's id of the offset waited for; 0: none
};

} // namespace kembo::engine
