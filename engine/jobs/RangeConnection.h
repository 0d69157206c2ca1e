#pragma once

#include "jobs/ConnectionBoard.h"
#include "jobs/DataFile.h"
#include "jobs/JobParts.h"

#include <Poco/Net/HTTPResponse.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::engine {

/// One range of a job fetched by one connection: asks the job's sources in
/// turn ("MaxTryPerConnection" + 1 attempts on each, 500 ms apart), checks
/// that an answer carries the asked part of the stored bytes' version,
/// stores every chunk as it arrives and reports it to the job. Stops where
/// the bytes are already present, when the job ends its connections, or
/// when the job redirects it to a wanted offset (it then gives back the rest
/// of its range).
///
/// Works on the job's parts (JobParts). Threads: lives on the thread of one
/// connection of the job (a range thread of the range scheduler's pool, or
/// the job's own thread after its first connection), for one range. Errors
/// of an attempt are logged on "#" and never reach the job's error text,
/// except an untrusted certificate or an origin the target rule refuses
/// (holders are not judged by it), which stop the run.
class RangeConnection
{
public:
    RangeConnection(const JobParts& parts, ConnectionBoard::Seat& seat);

    /// Fetches [start, end) from its start; true when the connection may
    /// take another range, false when it is to end.
    bool download(std::uint64_t start, std::uint64_t end);

private:
    enum class Fetch
    {
        Done,       ///< the range ended: present data, completion or end of file reached
        Stopped,    ///< the job's connections were ended
        EndedEarly, ///< the source closed after some bytes; ask it again from there
        Redirected  ///< the rest of the range was given back for a wanted offset
    };

    std::string currentSource(std::uint64_t start) const;
    Fetch fetch(const std::string& source, std::uint64_t& start, DataFile& file, std::vector<char>& buffer);
    bool checkAnswer(const Poco::Net::HTTPResponse& response, const std::string& source, std::uint64_t start);
    void noteVersionChange(const std::string& why);

    JobParts _parts;
    JobControl& _job;
    JobProgress& _progress;
    ConnectionBoard::Seat& _seat;
};

} // namespace kembo::engine
