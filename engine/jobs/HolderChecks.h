#pragma once

#include "jobs/PeerBytesVerifier.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <cstdint>
#include <string>

namespace kembo::engine {

class Job;

/// The checks of a job's bytes that holders (other engines) delivered: each
/// piece against the origin as it arrives, the whole file once every byte is
/// stored (the origin's digest, or the holders' pieces again), and the choice
/// of a holder's copy when the origin gave no answer. A holder found to send
/// other bytes than the origin's is dropped as a source and every piece it
/// delivered is fetched again.
///
/// Works on the job's verifier, peers and segment map; the state stays the
/// job's, so an instance may be made for each call. Threads: any connection
/// of the job. Errors of the final check end up in the job's error text.
class HolderChecks
{
public:
    explicit HolderChecks(Job& job);

    /// False when the holder's bytes in [start, end) differed; it is then no
    /// longer a source.
    bool checkPiece(const std::string& source, std::uint64_t start, std::uint64_t end);

    /// The last step of a pass that stored every byte: only then may the job
    /// count as complete.
    void runFinal();

    /// Keeps the first digest an answer of the origin gives for the version.
    void noteOriginDigest(const Poco::Net::HTTPResponse& response);

    /// A holder's answer to a first request may be taken (its length is the
    /// one most holders announce).
    bool copyAgrees(const Poco::Net::HTTPResponse& response, const Poco::URI& current);

private:
    PeerBytesVerifier::Origin origin() const;
    Poco::URI originUri() const;
    void distrust(const std::string& source);

    Job& _job;
};

} // namespace kembo::engine
