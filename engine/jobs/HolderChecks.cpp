#include "jobs/HolderChecks.h"

#include "jobs/EngineSettings.h"
#include "jobs/JobControl.h"
#include "jobs/JobProgress.h"
#include "jobs/SourceAnswer.h"
#include "peers/Peers.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kembo::engine {

namespace {

using Poco::Logger;
using Poco::Net::HTTPResponse;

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
    _verifier.retryOrigin();
}

void HolderChecks::forget()
{
    _verifier.reset();
    _uncheckedBytes = false;
    std::lock_guard lock(_digestMutex);
    _originDigest = OriginDigest();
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

// The effective URL, unless the first answer came from a holder because the
// origin did not give one: then the source URL is still the origin.
Poco::URI HolderChecks::originUri() const
{
    const Poco::URI effective = _job.effectiveUri();
    if (effective.empty() || _peers.isHolder(effective.toString()))
        return Poco::URI(_job.sourceUrl());
    return effective;
}

bool HolderChecks::checkPiece(const std::string& source, std::uint64_t start, std::uint64_t end)
{
    const auto verdict = _verifier.check({source, start, end}, origin(), _job.dataPath(), _job.stopRequest());
    if (verdict != PeerBytesVerifier::Verdict::Differs)
        return true;
    distrust(source);
    return false;
}

// Every piece the holder delivered goes, not only the one found wrong: the
// windows of the others say little about a source known to lie.
void HolderChecks::distrust(const std::string& source)
{
    Logger::get("Job.check").warning(source + " sent bytes that differ from the origin's: it is dropped and its " +
                                     "bytes are fetched again");
    _peers.distrust(source);
    const std::vector<PeerBytesVerifier::Piece> pieces = _verifier.takePiecesOf(source);
    _wrongBytesForgotten = true;
    if (!_progress.isMultiple())
    {
        _job.forgetStoredBytes();
        return;
    }
    Poco::FastMutex::ScopedLock lock(_progress.lock());
    for (const auto& piece : pieces)
        _progress.segments().forget(piece.start, piece.end);
    _job.saveState();
}

// Errors end up in the error text like the pass's own.
void HolderChecks::runFinal()
{
    OriginDigest digest;
    {
        std::lock_guard lock(_digestMutex);
        digest = _originDigest;
    }
    try
    {
        const PeerBytesVerifier::Outcome outcome = _verifier.finish(
            origin(), digest, _job.dataPath(), _progress.totalLength(), _job.stopRequest(), _job.sourceUrl());
        switch (outcome.verdict)
        {
        case PeerBytesVerifier::Final::Passed:
        case PeerBytesVerifier::Final::PassedUnchecked:
            _uncheckedBytes = outcome.verdict == PeerBytesVerifier::Final::PassedUnchecked;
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
    catch (const Poco::Exception& error)
    {
        Logger::get("Job.check").error(error.displayText());
        _job.setErrorText(error.displayText());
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

// The origin gave no answer: a holder's copy is taken only when its length
// is the one most holders announce, so that a shorter copy never passes for
// the whole file.
bool HolderChecks::copyAgrees(const HTTPResponse& response, const Poco::URI& current)
{
    const std::optional<std::uint64_t> majority = _peers.majorityLength();
    const std::optional<std::uint64_t> length = SourceAnswer::totalOf(response);
    if (!majority || (length && *length == *majority))
        return true;
    Logger::get("Job.starter").warning(current.toString() + " holds a copy of " +
                                       (length ? std::to_string(*length) : std::string("unknown")) +
                                       " bytes; most holders announce " + std::to_string(*majority));
    return false;
}

} // namespace kembo::engine
