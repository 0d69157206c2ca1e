#pragma once

#include <Poco/URI.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Poco {
class Exception;
}

namespace kembo::engine {

/// The job as its parts see it (its connections, the checks of holders'
/// bytes, the load of its saved state): its names, its texts, its stop and
/// the steps that touch more than its progress. Implemented by Job, which
/// hands it to the parts it owns; nothing else holds one.
///
/// Threads: as Job's own members; the job outlives every part it made.
class JobControl
{
public:
    virtual const std::string& sourceUrl() const = 0;
    virtual std::string dataPath() const = 0;
    virtual Poco::URI effectiveUri() const = 0;
    virtual void setEffectiveUri(const Poco::URI& uri) = 0;
    virtual void setErrorText(const std::string& text) = 0;

    /// The run was asked to stop.
    virtual const std::atomic<bool>& stopRequest() const = 0;

    /// Waits up to `milliseconds` for a stop request; true when one came.
    virtual bool waitForStop(long milliseconds) = 0;

    /// A range request got an answer that carries its bytes.
    virtual void noteRangeAnswer() = 0;

    /// Records the stored chunk [start, end) and saves the state; false when
    /// it adds nothing or the connections were ended (the connection ends).
    virtual bool markDone(std::uint64_t start, std::uint64_t end) = 0;

    /// Saves the state line; under the job lock.
    virtual void saveState() = 0;

    /// Nothing stored counts any more: state, progress, checks and the data
    /// file's bytes go.
    virtual void forgetStoredBytes() = 0;

    /// The load of saved state: the job's names and paths, the source URL
    /// its state line names, and a start afresh (nothing stored, stopped).
    virtual void setNames(const std::string& dataName, const std::string& dataPath, const std::string& statePath) = 0;
    virtual void setSourceUrl(const std::string& sourceUrl) = 0;
    virtual void resetJob() = 0;

    /// The load of saved state: the ranges its line names as stored from
    /// other engines and not yet checked ("" for none).
    virtual void restoreUncheckedRanges(const std::string& text) = 0;

    /// Before the data file grows to `fileEnd` bytes: makes room within the
    /// engine's disk bound (DiskBound). Throws Poco::DataException with the
    /// text the run fails with when there is none.
    virtual void claimSpace(std::uint64_t fileEnd) = 0;

    /// Stops the run with the text of the first connection that met a
    /// certificate nobody trusts or an origin the target rule refuses.
    virtual void failOnUntrustedSource(const Poco::Exception& error) = 0;

protected:
    virtual ~JobControl() = default;
};

} // namespace kembo::engine
