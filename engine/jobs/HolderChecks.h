#pragma once

#include "jobs/OriginDigest.h"
#include "jobs/PeerBytesVerifier.h"
#include "jobs/PieceDigests.h"
#include "jobs/UncheckedRanges.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kembo::engine {

class JobControl;
class JobProgress;
class Peers;
struct EngineSettings;

/// Decides whether a job may take bytes from holders (other engines) and
/// checks those it took against a digest of the origin:
///
/// - with the origin's per-piece list (PieceDigests), each piece that holds
///   bytes of a holder is hashed as soon as all its bytes are stored; only
///   then do they count as checked;
/// - with only a whole-file digest ("Repr-Digest", "Content-MD5"), holders'
///   bytes stay unchecked until the whole file matches it; a few windows of
///   each piece are compared with the origin on the way (PeerBytesVerifier),
///   only to drop a lying holder early; a reader that wants unchecked bytes
///   has them fetched again from the origin (`reclaimForOrigin`);
/// - with neither, holders are not used at all: the origin alone serves.
///
/// A holder whose bytes fail is distrusted (Peers::distrust) and every
/// unchecked byte it delivered is fetched again. Readers (the stream server)
/// never see unchecked bytes: `checkedEnd` stops before them.
///
/// Owned by its job, for the job's life. Threads: any connection of the
/// job. Its locks are taken inside the job lock, never around it; a piece
/// check takes the job lock itself, so it is never called under it.
class HolderChecks
{
public:
    /// What the job may do with holders in this run.
    enum class PeerUse
    {
        Undecided, ///< before the origin's first answer
        PerPiece,  ///< the origin publishes a per-piece list
        WholeFile, ///< the origin gave a whole-file digest only
        Off        ///< no digest: origin only
    };

    HolderChecks(JobControl& job, JobProgress& progress, Peers& peers, const EngineSettings& settings);

    HolderChecks(const HolderChecks&) = delete;
    HolderChecks& operator=(const HolderChecks&) = delete;

    /// A run begins: its bytes are not checked until `runFinal` passes, and
    /// the origin gets another chance.
    void startRun();

    /// Before a pass shares out ranges, once the origin's answer is known:
    /// with peer exchange on ("P2P"), asks the origin for its per-piece list
    /// (once per run); chooses the
    /// use of holders, logs it, and checks or lets go of unchecked ranges a
    /// state line restored. Called on the job's own thread, outside the job
    /// lock.
    void choosePeerUse();

    PeerUse peerUse() const { return _peerUse; }

    /// The bytes of the last run that stored them all passed the checks (true
    /// before any run).
    bool passed() const { return _passed; }

    /// Some stored bytes came from holders and have not matched a digest.
    bool hasUncheckedBytes() const;

    /// A holder's pieces were given back since the last call: another pass
    /// fetches them.
    bool takeWrongBytesForgotten() { return _wrongBytesForgotten.exchange(false); }

    /// The stored bytes no longer count: nothing delivered is remembered.
    void forget();

    /// `source` (a holder) is about to store [start, end): unchecked from now on.
    void noteFromHolder(const std::string& source, std::uint64_t start, std::uint64_t end);

    /// [start, end) was stored: with a per-piece list, every piece over it
    /// whose bytes are all stored and not all checked is hashed now.
    void checkStoredPieces(std::uint64_t start, std::uint64_t end);

    /// The quick look at a holder's piece [start, end) (windows compared with
    /// the origin, whole-file mode only); false when it differed, and the
    /// holder is then no longer a source.
    bool checkPiece(const std::string& source, std::uint64_t start, std::uint64_t end);

    /// The end of the stored, checked bytes from `offset` up to `presentEnd`.
    std::uint64_t checkedEnd(std::uint64_t offset, std::uint64_t presentEnd) const;

    /// A reader waits for `offset`, which holds unchecked bytes that no
    /// piece digest will vouch for soon (whole-file mode): they are
    /// forgotten, up to `ReclaimSpan` bytes from `offset`, and fetched again
    /// from the origin. False when `offset` holds no such bytes.
    bool reclaimForOrigin(std::uint64_t offset);

    /// A range from `offset` may be asked of a holder: holders are in use
    /// and no reader had the bytes there reclaimed for the origin.
    bool mayUseHolder(std::uint64_t offset) const;

    /// The origin's URL, for a range that must come from it.
    Poco::URI originUri() const;

    /// The last step of a pass that stored every byte: only then may the job
    /// count as complete.
    void runFinal();

    /// Keeps the first digest an answer of the origin gives for the version.
    void noteOriginDigest(const Poco::Net::HTTPResponse& response);

    /// The unchecked ranges in the state line's form ("" when none); under
    /// the job lock.
    std::string uncheckedText() const;

    /// Ranges a state line recorded as unchecked (UncheckedRanges::format).
    void restoreUnchecked(const std::string& text);

    static constexpr std::uint64_t ReclaimSpan = 256 * 1024;

private:
    PeerBytesVerifier::Origin origin() const;
    void distrust(const std::string& source);
    void forgetRanges(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);
    bool checkPieces(std::uint64_t start, std::uint64_t end);
    std::shared_ptr<const PieceDigests> pieces();
    void announce(PeerUse use);
    void forgetRestored();
    void runFinalWithPieces();
    void runFinalWithDigest();

    JobControl& _job;
    JobProgress& _progress;
    Peers& _peers;
    const EngineSettings& _settings;
    PeerBytesVerifier _verifier;
    std::mutex _digestMutex;
    OriginDigest _originDigest;                 // guarded by _digestMutex
    std::shared_ptr<const PieceDigests> _pieces; // guarded by _digestMutex
    bool _piecesAsked = false;                  // guarded by _digestMutex
    mutable std::mutex _rangesMutex;
    UncheckedRanges _unchecked;                 // guarded by _rangesMutex
    UncheckedRanges _fromOrigin;                // guarded by _rangesMutex (sources unused)
    std::mutex _pieceCheckMutex;                // one piece check at a time
    std::atomic<PeerUse> _peerUse{PeerUse::Undecided};
    // False from the start of a run until the bytes it stored are checked.
    std::atomic<bool> _passed{true};
    std::atomic<bool> _wrongBytesForgotten{false};
};

} // namespace kembo::engine
