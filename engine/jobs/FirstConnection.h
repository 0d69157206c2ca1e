#pragma once

#include "jobs/ConnectionBoard.h"
#include "jobs/DataFile.h"
#include "jobs/JobParts.h"
#include "jobs/SourceConnection.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <memory>

namespace kembo::engine {

/// A pass's first connection: asks for the whole file from its first byte,
/// follows redirects and moves on to the next source when one fails or
/// refuses, takes the answer's length and version as the job's (whatever an
/// earlier pass stored goes), then stores the body in order until it ends,
/// the job ends its connections or redirects it to a wanted offset. A body
/// without a length that ends where its framing says gives the file its
/// length. The origin and every address it redirects to must pass the
/// target rule ("PrivateHostsAllowed"); a refusal fails the pass at once
/// with its text, without trying other sources.
///
/// Threads: lives on the job's own thread for one pass, on the job's parts. `open` throws a
/// POCO exception when no source gives a usable answer; `read` throws when
/// a body without a length cannot be told whole. Both end the pass.
class FirstConnection
{
public:
    explicit FirstConnection(const JobParts& parts);

    /// Sends the first request; false when the job's connections were ended
    /// before an answer came. `retried`: a pass after a multiple one failed,
    /// which fetches the whole file over this connection alone.
    bool open(bool retried);

    /// An answer was taken by `open`.
    bool isOpen() const;

    /// Stores the body from byte 0 on the given seat; returns at once when
    /// the connection is not open.
    void read(DataFile& file, ConnectionBoard::Seat& seat);

private:
    bool nextSource(Poco::URI& current);
    void takeAnswer(const Poco::Net::HTTPResponse& response, const Poco::URI& current, bool retried);
    void end(bool endedByItself);

    JobParts _parts;
    JobControl& _job;
    JobProgress& _progress;
    std::unique_ptr<SourceConnection> _connection;
};

} // namespace kembo::engine
