#pragma once

#include "jobs/OriginDigest.h"
#include "jobs/PeerBytesVerifier.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace kembo::engine {

class JobControl;
class JobProgress;
class Peers;
struct EngineSettings;

/// The checks of a job's bytes that holders (other engines) delivered: each
/// piece against the origin as it arrives, the whole file once every byte is
/// stored (the origin's digest, or the holders' pieces again), and the choice
/// of a holder's copy when the origin gave no answer. A holder found to send
/// other bytes than the origin's is dropped as a source and every piece it
/// delivered is fetched again.
///
/// Owned by its job, for the job's life; keeps what the checks found (the
/// pieces delivered, the origin's digest, whether the run's bytes passed).
/// Threads: any connection of the job. Errors of the final check end up in
/// the job's error text.
class HolderChecks
{
public:
    HolderChecks(JobControl& job, JobProgress& progress, Peers& peers, const EngineSettings& settings);

    HolderChecks(const HolderChecks&) = delete;
    HolderChecks& operator=(const HolderChecks&) = delete;

    /// A run begins: its bytes are not checked until `runFinal` passes, and
    /// the origin gets another chance.
    void startRun();

    /// The bytes of the last run that stored them all passed the checks (true
    /// before any run).
    bool passed() const { return _passed; }

    /// Some stored bytes came from holders and could not be checked.
    bool hasUncheckedBytes() const { return _uncheckedBytes; }

    /// A holder's pieces were given back since the last call: another pass
    /// fetches them.
    bool takeWrongBytesForgotten() { return _wrongBytesForgotten.exchange(false); }

    /// The stored bytes no longer count: nothing delivered is remembered.
    void forget();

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

    JobControl& _job;
    JobProgress& _progress;
    Peers& _peers;
    const EngineSettings& _settings;
    PeerBytesVerifier _verifier;
    std::mutex _digestMutex;
    OriginDigest _originDigest;                 // guarded by _digestMutex
    // False from the start of a run until the bytes it stored are checked.
    std::atomic<bool> _passed{true};
    std::atomic<bool> _uncheckedBytes{false};
    std::atomic<bool> _wrongBytesForgotten{false};
};

} // namespace kembo::engine
