#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>

#include <map>
#include <mutex>
#include <string>

namespace kembo::tools {

/// What the engine in this process found when it checked finished files:
/// which were checked whole against the digest their origin gave. The engine says
/// so on its log ("Job.check"), which goes wherever the host process sends
/// it; this channel is where kembo-get sends that one logger.
///
/// Warnings of the checks (wrong bytes, a dropped source) are also written
/// to standard error as they come.
///
/// `attach` once, before the engine is loaded; the engine's threads log,
/// the main thread asks. The channel is owned by the logger (reference
/// counted) and lives to the end of the process.
class CheckReport : public Poco::Channel
{
public:
    /// Sends the engine's "Job.check" messages (information and above) here.
    static Poco::AutoPtr<CheckReport> attach();

    void log(const Poco::Message& message) override;

    /// "sha-256 digest (1234 ms)" (or with "md5") when the file of `url`
    /// matched its origin's digest in this process, with the time the check
    /// took; empty otherwise.
    std::string digestChecked(const std::string& url) const;

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _digests;
};

} // namespace kembo::tools
