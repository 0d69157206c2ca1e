#include "jobs/HolderChecks.h"

#include "jobs/EngineSettings.h"
#include "jobs/JobControl.h"
#include "jobs/JobProgress.h"
#include "peers/Peers.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <vector>

namespace kembo::engine {

namespace {

using Poco::Logger;
using Poco::Net::HTTPResponse;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::string rangeText(std::uint64_t start, std::uint64_t end)
{
    return "[" + std::to_string(start) + "," + std::to_string(end) + ")";
}

} // namespace

HolderChecks::HolderChecks(JobControl& job, JobProgress& progress, Peers& peers, const EngineSettings& settings)
    : _job(job)
    , _progress(progress)
    , _peers(peers)
    , _settings(settings)
{
}

void HolderChecks::startRun()
{
    _passed = false;
    _peerUse = PeerUse::Undecided;
    _verifier.retryOrigin();
    std::lock_guard lock(_digestMutex);
    _piecesAsked = false;
}

void HolderChecks::forget()
{
    _verifier.reset();
    {
        std::lock_guard lock(_rangesMutex);
        _unchecked.clear();
        _fromOrigin.clear();
    }
    std::lock_guard lock(_digestMutex);
    _originDigest = OriginDigest();
    _pieces.reset();
    _piecesAsked = false;
}

std::shared_ptr<const PieceDigests> HolderChecks::pieces()
{
    std::lock_guard lock(_digestMutex);
    return _pieces;
}

// The list is asked for once a run (a version that changed since brings a
// new first answer, and a new run), and only when peer exchange is on.
void HolderChecks::choosePeerUse()
{
    if (!_settings.p2p)
    {
        _peerUse = PeerUse::Off;
        forgetRestored();
        return;
    }
    bool ask = false;
    {
        std::lock_guard lock(_digestMutex);
        ask = !_piecesAsked;
        _piecesAsked = true;
    }
    if (ask)
    {
        auto list = PieceDigests::fetch(originUri(), _settings.connectionTimeout(), _settings.caFile, _job.stopRequest(),
                                        _settings.targetRule);
        if (list && (!_progress.lengthKnown() || list->length() != _progress.totalLength()))
        {
            Logger::get("Job.check").warning("The origin's piece list describes " + std::to_string(list->length()) +
                                             " bytes, not the file's " + std::to_string(_progress.totalLength()) +
                                             ": not used: " + _job.sourceUrl());
            list.reset();
        }
        std::lock_guard lock(_digestMutex);
        _pieces = list ? std::make_shared<const PieceDigests>(std::move(*list)) : nullptr;
    }
    PeerUse use = PeerUse::Off;
    {
        std::lock_guard lock(_digestMutex);
        if (_pieces)
            use = PeerUse::PerPiece;
        else if (!_originDigest.empty())
            use = PeerUse::WholeFile;
    }
    announce(use);
    if (use == PeerUse::PerPiece)
        checkPieces(0, _progress.totalLength());
    if (use == PeerUse::Off)
        forgetRestored();
}

// Nothing can vouch for bytes a state line left unchecked: they are fetched
// again.
void HolderChecks::forgetRestored()
{
    Ranges restored;
    {
        std::lock_guard lock(_rangesMutex);
        for (const auto& range : _unchecked.ranges())
            restored.emplace_back(range.start, range.end);
    }
    if (!restored.empty())
        forgetRanges(restored);
}

void HolderChecks::announce(PeerUse use)
{
    if (_peerUse.exchange(use) == use)
        return;
    Logger& log = Logger::get("Job.check");
    switch (use)
    {
    case PeerUse::PerPiece:
        log.information("Bytes from other engines are checked piece by piece against the origin's list: " +
                        _job.sourceUrl());
        break;
    case PeerUse::WholeFile:
        log.information("Bytes from other engines count only once the whole file matches the origin's digest; "
                        "the player gets the origin's bytes until then: " + _job.sourceUrl());
        break;
    case PeerUse::Off:
        log.information("Other engines are not asked: the origin gives no digest to check their bytes against: " +
                        _job.sourceUrl());
        break;
    case PeerUse::Undecided:
        break;
    }
    if (use == PeerUse::PerPiece || use == PeerUse::WholeFile)
        _peers.allowHolders();
}

bool HolderChecks::hasUncheckedBytes() const
{
    std::lock_guard lock(_rangesMutex);
    return !_unchecked.empty();
}

void HolderChecks::noteFromHolder(const std::string& source, std::uint64_t start, std::uint64_t end)
{
    std::lock_guard lock(_rangesMutex);
    _unchecked.add(start, end, source);
}

void HolderChecks::checkStoredPieces(std::uint64_t start, std::uint64_t end)
{
    if (_peerUse == PeerUse::PerPiece)
        checkPieces(start, end);
}

// True when no piece over [start, end) failed. A failed piece is fetched
// again whole, and every holder that sent unchecked bytes of it is dropped:
// which of them lied cannot be told.
bool HolderChecks::checkPieces(std::uint64_t start, std::uint64_t end)
{
    const std::shared_ptr<const PieceDigests> list = pieces();
    if (!list)
        return true;
    std::lock_guard checking(_pieceCheckMutex);
    bool allMatched = true;
    const auto [first, last] = list->piecesOver(start, end);
    for (std::size_t index = first; index < last; ++index)
    {
        const auto [pieceStart, pieceEnd] = list->bytesOf(index);
        std::vector<std::string> sources;
        {
            std::lock_guard lock(_rangesMutex);
            if (!_unchecked.overlaps(pieceStart, pieceEnd))
                continue;
            sources = _unchecked.sourcesIn(pieceStart, pieceEnd);
        }
        if (_progress.presentEnd(pieceStart) < pieceEnd)
            continue;
        if (list->pieceMatches(index, _job.dataPath()))
        {
            {
                std::lock_guard lock(_rangesMutex);
                _unchecked.remove(pieceStart, pieceEnd);
            }
            _progress.signalStored();
            continue;
        }
        allMatched = false;
        Logger::get("Job.check").warning("Piece " + std::to_string(index) + " " + rangeText(pieceStart, pieceEnd) +
                                         " does not match the origin's list: " + _job.sourceUrl());
        for (const auto& source : sources)
            distrust(source);
        forgetRanges({{pieceStart, pieceEnd}});
    }
    return allMatched;
}

bool HolderChecks::checkPiece(const std::string& source, std::uint64_t start, std::uint64_t end)
{
    if (_peerUse != PeerUse::WholeFile)
        return true;
    const auto verdict = _verifier.check({source, start, end}, origin(), _job.dataPath(), _job.stopRequest());
    if (verdict != PeerBytesVerifier::Verdict::Differs)
        return true;
    distrust(source);
    return false;
}

std::uint64_t HolderChecks::checkedEnd(std::uint64_t offset, std::uint64_t presentEnd) const
{
    std::lock_guard lock(_rangesMutex);
    const std::optional<std::uint64_t> unchecked = _unchecked.firstFrom(offset);
    return unchecked ? std::max(offset, std::min(*unchecked, presentEnd)) : presentEnd;
}

bool HolderChecks::reclaimForOrigin(std::uint64_t offset)
{
    if (_peerUse != PeerUse::WholeFile)
        return false;
    std::uint64_t end = 0;
    {
        std::lock_guard lock(_rangesMutex);
        const std::optional<UncheckedRanges::Range> range = _unchecked.at(offset);
        if (!range)
            return false;
        end = std::min(range->end, offset + ReclaimSpan);
        _fromOrigin.add(offset, end, {});
    }
    Logger::get("Job.check").information("The player wants unchecked bytes " + rangeText(offset, end) +
                                         ": they are fetched again from the origin: " + _job.sourceUrl());
    forgetRanges({{offset, end}});
    return true;
}

bool HolderChecks::mayUseHolder(std::uint64_t offset) const
{
    const PeerUse use = _peerUse;
    if (use != PeerUse::PerPiece && use != PeerUse::WholeFile)
        return false;
    std::lock_guard lock(_rangesMutex);
    return !_fromOrigin.at(offset);
}

PeerBytesVerifier::Origin HolderChecks::origin() const
{
    PeerBytesVerifier::Origin origin;
    origin.uri = originUri();
    origin.referer = _job.sourceUrl();
    origin.validator = _progress.validator();
    origin.total = _progress.knownLength();
    origin.timeout = _settings.connectionTimeout();
    origin.caFile = _settings.caFile;
    origin.targets = _settings.targetRule;
    origin.siteList = _settings.siteList;
    return origin;
}

// The effective URL, unless it names a holder: then the source URL is still
// the origin.
Poco::URI HolderChecks::originUri() const
{
    const Poco::URI effective = _job.effectiveUri();
    if (effective.empty() || _peers.isHolder(effective.toString()))
        return Poco::URI(_job.sourceUrl());
    return effective;
}

// Every unchecked byte the holder delivered goes, not only the piece found
// wrong: nothing else it sent can be believed.
void HolderChecks::distrust(const std::string& source)
{
    Logger::get("Job.check").warning(source + " sent bytes that differ from the origin's: it is dropped and its " +
                                     "bytes are fetched again");
    _peers.distrust(source);
    _verifier.takePiecesOf(source);
    Ranges delivered;
    {
        std::lock_guard lock(_rangesMutex);
        for (const auto& range : _unchecked.ranges())
        {
            if (range.source == source)
                delivered.emplace_back(range.start, range.end);
        }
    }
    forgetRanges(delivered);
}

// The ranges are missing again (and so not unchecked); another pass fetches
// them.
void HolderChecks::forgetRanges(const Ranges& ranges)
{
    _wrongBytesForgotten = true;
    if (!_progress.isMultiple())
    {
        _job.forgetStoredBytes();
        return;
    }
    {
        Poco::FastMutex::ScopedLock lock(_progress.lock());
        for (const auto& [start, end] : ranges)
        {
            _progress.segments().forget(start, end);
            std::lock_guard rangesLock(_rangesMutex);
            _unchecked.remove(start, end);
        }
        _job.saveState();
    }
    _progress.signalStored();
}

// Errors end up in the error text like the pass's own.
void HolderChecks::runFinal()
{
    try
    {
        if (_peerUse == PeerUse::PerPiece)
            runFinalWithPieces();
        else
            runFinalWithDigest();
    }
    catch (const Poco::Exception& error)
    {
        Logger::get("Job.check").error(error.displayText());
        _job.setErrorText(error.displayText());
    }
}

// Every piece was checked as it was completed; what is left unchecked now
// (a check that met a piece still being written) is checked here.
void HolderChecks::runFinalWithPieces()
{
    if (!checkPieces(0, _progress.totalLength()) || _job.stopRequest())
        return;
    if (hasUncheckedBytes())
        return;
    Logger::get("Job.check").information("Every byte from other engines matched the origin's piece list: " +
                                         _job.sourceUrl());
    _passed = true;
}

void HolderChecks::runFinalWithDigest()
{
    OriginDigest digest;
    {
        std::lock_guard lock(_digestMutex);
        digest = _originDigest;
    }
    const PeerBytesVerifier::Outcome outcome = _verifier.finish(
        origin(), digest, _job.dataPath(), _progress.totalLength(), _job.stopRequest(), _job.sourceUrl());
    switch (outcome.verdict)
    {
    case PeerBytesVerifier::Final::Passed:
        if (!digest.empty())
        {
            std::lock_guard lock(_rangesMutex);
            _unchecked.clear();
        }
        _passed = true;
        _progress.signalStored();
        break;
    case PeerBytesVerifier::Final::PassedUnchecked:
        _passed = true;
        break;
    case PeerBytesVerifier::Final::HoldersDiffer:
        for (const auto& holder : outcome.holders)
            distrust(holder);
        break;
    case PeerBytesVerifier::Final::FileDiffers:
        // No holder to blame: the stored bytes are not the origin's own.
        _job.forgetStoredBytes();
        throw Poco::DataException("The file does not match the origin's " + digest.name() +
                                  " digest; it is fetched again from the start");
    case PeerBytesVerifier::Final::Stopped:
        break;
    }
}

void HolderChecks::noteOriginDigest(const HTTPResponse& response)
{
    OriginDigest digest = OriginDigest::of(response);
    if (digest.empty())
        return;
    std::lock_guard lock(_digestMutex);
    if (_originDigest.empty())
        _originDigest = std::move(digest);
}

std::string HolderChecks::uncheckedText() const
{
    std::lock_guard lock(_rangesMutex);
    return _unchecked.format();
}

void HolderChecks::restoreUnchecked(const std::string& text)
{
    const std::optional<UncheckedRanges> ranges = UncheckedRanges::parse(text, _progress.totalLength());
    std::lock_guard lock(_rangesMutex);
    _unchecked = ranges ? *ranges : UncheckedRanges();
}

} // namespace kembo::engine
