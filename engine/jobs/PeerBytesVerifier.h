#pragma once

#include "jobs/HostRules.h"
#include "jobs/OriginDigest.h"
#include "jobs/Validator.h"
#include "net/TargetRule.h"

#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kembo::engine {

/// Checks the bytes a job took from holders of its data (other engines)
/// against the origin: of each piece a holder delivered, a few small windows
/// at random places are fetched from the origin and compared with what was
/// stored. The windows add up to about 1 % of the piece (at least 4 KiB, or
/// the whole of a smaller piece), so a holder that serves other bytes is
/// found after its first piece, at a small cost to the origin.
///
/// It also remembers which holder delivered which pieces, so that the pieces
/// of a holder whose bytes differed can be fetched again, and which pieces
/// could not be checked (the origin could not be reached, or did not answer
/// with the part asked for). After the first failure to reach the origin no
/// further window is asked for in this run: a vanished origin would cost a
/// time-out per piece.
///
/// Threads: every member may be called from any thread; checks of different
/// pieces run at the same time. `check` waits for the network (each wait at
/// most the origin's timeout, ended within ~50 ms by `stop`); nothing throws
/// except std::bad_alloc.
class PeerBytesVerifier
{
public:
    enum class Verdict
    {
        Same,     ///< every window matched
        Differs,  ///< a window differed: the holder's bytes are not the origin's
        Unchecked ///< no window could be compared (kept for a later try)
    };

    struct Piece
    {
        std::string source; ///< the holder's stream URL
        std::uint64_t start = 0;
        std::uint64_t end = 0; ///< exclusive
    };

    /// Where the windows come from.
    struct Origin
    {
        Poco::URI uri;
        std::string referer;           ///< the job's source URL
        Validator validator;           ///< of the stored bytes' version (for "If-Range")
        std::optional<std::uint64_t> total; ///< the file's length, when known
        Poco::Timespan timeout;
        std::string caFile;                 ///< "CAFile"
        platform::TargetRule targets;       ///< "PrivateHostsAllowed"
        std::vector<std::string> siteList = HostRules::builtInSiteList(); ///< "SiteList"
    };

    /// What the checks before completion found.
    enum class Final
    {
        Passed,          ///< every check that could be made passed
        PassedUnchecked, ///< nothing was wrong, but some pieces could not be checked
        HoldersDiffer,   ///< `holders` sent wrong bytes: their pieces are to be fetched again
        FileDiffers,     ///< the file does not match the origin's digest and no holder sent any of it
        Stopped          ///< the stop flag ended the checks
    };

    struct Outcome
    {
        Final verdict = Final::Passed;
        std::vector<std::string> holders;
    };

    /// Smallest and largest window asked for.
    static constexpr std::uint64_t MinWindow = 4096;
    static constexpr std::uint64_t MaxWindow = 65536;

    PeerBytesVerifier();

    /// Records `piece` as delivered by its holder and checks it against the
    /// origin, comparing with the file at `dataPath`. An empty piece is Same.
    Verdict check(const Piece& piece, const Origin& origin, const std::string& dataPath,
                  const std::atomic<bool>& stop);

    /// Checks again every piece that could not be checked, unless the
    /// origin proved unreachable; the first holder whose piece differs, or
    /// nothing. Pieces still unchecked stay so.
    std::optional<std::string> checkPending(const Origin& origin, const std::string& dataPath,
                                            const std::atomic<bool>& stop);

    /// The checks before a job whose every byte is stored may count as
    /// complete: the pieces not checked yet (`checkPending`), then, when the
    /// origin gave a `digest`, the first `length` bytes of the file against
    /// it. A file that does not match it names every holder that delivered
    /// pieces (which of them lied cannot be told). Logs on "Job.check" with
    /// `sourceUrl` at the end of each line.
    Outcome finish(const Origin& origin, const OriginDigest& digest, const std::string& dataPath,
                   std::uint64_t length, const std::atomic<bool>& stop, const std::string& sourceUrl);

    /// The pieces `source` delivered; they are forgotten here.
    std::vector<Piece> takePiecesOf(const std::string& source);

    /// The holders that delivered pieces since the last `reset`.
    std::vector<std::string> holders() const;

    /// Some delivered piece could not be checked.
    bool anyUnchecked() const;

    /// The origin could not be reached for a window in this run.
    bool originUnreachable() const;

    /// Window bytes received from the origin since the last `reset`.
    std::uint64_t sampledBytes() const;

    /// Forgets every piece, the unreachable origin and the counts (a new
    /// run, or stored bytes that no longer count).
    void reset();

    /// Gives the origin another chance in a new run.
    void retryOrigin();

    /// Counts every piece as checked: something better (the whole file's
    /// digest) vouched for them.
    void vouchForAll();

    /// The windows a check of [start, end) asks for, as [first, last]
    /// pairs (inclusive), at random places: one in each of equal slices of
    /// the piece.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windowsFor(std::uint64_t start, std::uint64_t end);

private:
    Verdict compareWindows(const Piece& piece, const Origin& origin, const std::string& dataPath,
                           const std::atomic<bool>& stop);
    bool windowMatches(std::uint64_t first, std::uint64_t last, const Origin& origin, const std::string& dataPath,
                       const std::atomic<bool>& stop);
    void keepUnchecked(const Piece& piece);

    mutable std::mutex _mutex;
    std::mt19937_64 _random;                 // guarded by _mutex
    std::vector<Piece> _delivered;           // guarded by _mutex
    std::vector<Piece> _unchecked;           // guarded by _mutex
    std::atomic<bool> _originUnreachable{false};
    std::atomic<std::uint64_t> _sampledBytes{0};
};

} // namespace kembo::engine
