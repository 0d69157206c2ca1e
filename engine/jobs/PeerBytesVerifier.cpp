#include "jobs/PeerBytesVerifier.h"

#include "jobs/DataFile.h"
#include "jobs/SourceAnswer.h"
#include "jobs/SourceConnection.h"
#include "jobs/SourceRequest.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Stopwatch.h>

#include <algorithm>
#include <cstring>

namespace kembo::engine {

namespace {

// Windows add up to this share of a piece.
constexpr std::uint64_t SampleShare = 100;

std::string pieceText(const PeerBytesVerifier::Piece& piece)
{
    return "[" + std::to_string(piece.start) + "," + std::to_string(piece.end) + "]#" + piece.source;
}

// A window that the origin's answer cannot be compared with.
class Uncheckable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

PeerBytesVerifier::PeerBytesVerifier()
    : _random(std::random_device{}())
{
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> PeerBytesVerifier::windowsFor(std::uint64_t start,
                                                                                   std::uint64_t end)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
    if (end <= start)
        return windows;
    const std::uint64_t length = end - start;
    const std::uint64_t share = length / SampleShare;
    const std::uint64_t size = std::clamp(share, std::min(length, MinWindow), MaxWindow);
    const std::uint64_t count = std::max<std::uint64_t>(1, (share + size - 1) / size);
    const std::uint64_t slice = length / count;
    std::lock_guard lock(_mutex);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint64_t sliceStart = start + i * slice;
        const std::uint64_t sliceLength = i + 1 == count ? end - sliceStart : slice;
        const std::uint64_t room = sliceLength - std::min(size, sliceLength);
        const std::uint64_t first = sliceStart + (room == 0 ? 0 : _random() % (room + 1));
        windows.emplace_back(first, first + std::min(size, sliceLength) - 1);
    }
    return windows;
}

PeerBytesVerifier::Verdict PeerBytesVerifier::check(const Piece& piece, const Origin& origin,
                                                    const std::string& dataPath, const std::atomic<bool>& stop)
{
    if (piece.end <= piece.start)
        return Verdict::Same;
    {
        std::lock_guard lock(_mutex);
        _delivered.push_back(piece);
    }
    const Verdict verdict = compareWindows(piece, origin, dataPath, stop);
    if (verdict == Verdict::Unchecked)
        keepUnchecked(piece);
    return verdict;
}

std::optional<std::string> PeerBytesVerifier::checkPending(const Origin& origin, const std::string& dataPath,
                                                           const std::atomic<bool>& stop)
{
    std::vector<Piece> pending;
    {
        std::lock_guard lock(_mutex);
        pending.swap(_unchecked);
    }
    std::optional<std::string> differing;
    for (const Piece& piece : pending)
    {
        const Verdict verdict = differing || _originUnreachable ? Verdict::Unchecked
                                                                : compareWindows(piece, origin, dataPath, stop);
        if (verdict == Verdict::Differs)
            differing = piece.source;
        if (verdict == Verdict::Unchecked)
            keepUnchecked(piece);
    }
    return differing;
}

PeerBytesVerifier::Outcome PeerBytesVerifier::finish(const Origin& origin, const OriginDigest& digest,
                                                     const std::string& dataPath, std::uint64_t length,
                                                     const std::atomic<bool>& stop, const std::string& sourceUrl)
{
    Poco::Logger& log = Poco::Logger::get("Job.check");
    if (const auto differing = checkPending(origin, dataPath, stop))
        return {Final::HoldersDiffer, {*differing}};
    if (stop)
        return {Final::Stopped, {}};
    if (!digest.empty())
    {
        Poco::Stopwatch clock;
        clock.start();
        if (digest.matchesFile(dataPath, length))
        {
            vouchForAll();
            log.information("Checked against the origin's " + digest.name() + " digest in " +
                            std::to_string(clock.elapsed() / 1000) + " ms: " + sourceUrl);
            return {Final::Passed, {}};
        }
        const std::vector<std::string> suspects = holders();
        if (suspects.empty())
            return {Final::FileDiffers, {}};
        log.warning("The file does not match the origin's " + digest.name() + " digest: the bytes from " +
                    std::to_string(suspects.size()) + " other engine(s) are fetched again: " + sourceUrl);
        return {Final::HoldersDiffer, suspects};
    }
    if (anyUnchecked())
    {
        log.warning("Bytes from other engines could not be checked against the origin; the copy is kept, but not "
                    "announced to the tracker: " + sourceUrl);
        return {Final::PassedUnchecked, {}};
    }
    if (const auto suspects = holders(); !suspects.empty())
        log.information("Bytes from " + std::to_string(suspects.size()) + " other engine(s) checked with " +
                        std::to_string(sampledBytes()) + " bytes from the origin: " + sourceUrl);
    return {Final::Passed, {}};
}

PeerBytesVerifier::Verdict PeerBytesVerifier::compareWindows(const Piece& piece, const Origin& origin,
                                                             const std::string& dataPath,
                                                             const std::atomic<bool>& stop)
{
    Poco::Logger& log = Poco::Logger::get("Job.check");
    if (_originUnreachable)
        return Verdict::Unchecked;
    try
    {
        for (const auto& [first, last] : windowsFor(piece.start, piece.end))
        {
            if (!windowMatches(first, last, origin, dataPath, stop))
            {
                log.warning("Bytes " + std::to_string(first) + "-" + std::to_string(last) + " of " +
                            pieceText(piece) + " differ from the origin's");
                return Verdict::Differs;
            }
        }
        if (log.debug())
            log.debug("Checked " + pieceText(piece));
        return Verdict::Same;
    }
    catch (const Uncheckable& error)
    {
        log.warning("Cannot check " + pieceText(piece) + ": " + error.what());
    }
    catch (const Poco::Exception& error)
    {
        if (!stop)
        {
            _originUnreachable = true;
            log.warning("Cannot check " + pieceText(piece) + ": the origin cannot be reached (" +
                        error.displayText() + ")");
        }
    }
    return Verdict::Unchecked;
}

bool PeerBytesVerifier::windowMatches(std::uint64_t first, std::uint64_t last, const Origin& origin,
                                      const std::string& dataPath, const std::atomic<bool>& stop)
{
    SourceConnection connection(origin.uri, origin.timeout, origin.caFile, stop, &origin.targets);
    Poco::Net::HTTPRequest request =
        SourceRequest::window(origin.uri, origin.referer, first, last, origin.validator, origin.siteList);
    connection.sendRequest(request);
    Poco::Net::HTTPResponse response;
    connection.receiveResponse(response);
    const std::string change = SourceAnswer::versionChange(response, origin.validator, origin.total);
    if (!change.empty())
        throw Uncheckable("the origin's file changed: " + change);
    try
    {
        SourceAnswer::checkPart(response, first);
    }
    catch (const Poco::Exception& error)
    {
        throw Uncheckable(error.displayText());
    }
    const std::size_t size = static_cast<std::size_t>(last - first + 1);
    std::string fromOrigin(size, '\0');
    std::size_t received = 0;
    while (received < size)
    {
        const std::size_t count = connection.read(fromOrigin.data() + received, size - received);
        if (count == 0)
            throw Uncheckable(stop ? "stopped" : "the origin's answer ended early");
        received += count;
    }
    _sampledBytes += size;
    std::string stored(size, '\0');
    DataFile file;
    file.open(dataPath);
    return file.readAt(first, stored.data(), size) == size && stored == fromOrigin;
}

void PeerBytesVerifier::keepUnchecked(const Piece& piece)
{
    std::lock_guard lock(_mutex);
    _unchecked.push_back(piece);
}

std::vector<PeerBytesVerifier::Piece> PeerBytesVerifier::takePiecesOf(const std::string& source)
{
    std::lock_guard lock(_mutex);
    std::vector<Piece> taken;
    const auto isOf = [&](const Piece& piece) { return piece.source == source; };
    std::copy_if(_delivered.begin(), _delivered.end(), std::back_inserter(taken), isOf);
    _delivered.erase(std::remove_if(_delivered.begin(), _delivered.end(), isOf), _delivered.end());
    _unchecked.erase(std::remove_if(_unchecked.begin(), _unchecked.end(), isOf), _unchecked.end());
    return taken;
}

std::vector<std::string> PeerBytesVerifier::holders() const
{
    std::lock_guard lock(_mutex);
    std::vector<std::string> sources;
    for (const auto& piece : _delivered)
    {
        if (std::find(sources.begin(), sources.end(), piece.source) == sources.end())
            sources.push_back(piece.source);
    }
    return sources;
}

bool PeerBytesVerifier::anyUnchecked() const
{
    std::lock_guard lock(_mutex);
    return !_unchecked.empty();
}

bool PeerBytesVerifier::originUnreachable() const
{
    return _originUnreachable;
}

std::uint64_t PeerBytesVerifier::sampledBytes() const
{
    return _sampledBytes;
}

void PeerBytesVerifier::reset()
{
    std::lock_guard lock(_mutex);
    _delivered.clear();
    _unchecked.clear();
    _originUnreachable = false;
    _sampledBytes = 0;
}

void PeerBytesVerifier::retryOrigin()
{
    _originUnreachable = false;
}

void PeerBytesVerifier::vouchForAll()
{
    std::lock_guard lock(_mutex);
    _unchecked.clear();
}

} // namespace kembo::engine
