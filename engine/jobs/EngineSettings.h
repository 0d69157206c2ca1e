#pragma once

#include "jobs/INIConfiguration.h"
#include "net/TargetRule.h"

#include <Poco/AutoPtr.h>
#include <Poco/Timespan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::engine {

/// The engine's settings, read from section "Download" of "Kembo.ini" by the
/// job manager they are handed to, when it is constructed; it hands them on
/// to its jobs, its stream server and its monitor. Every value holds its
/// built-in default until then. `instance()` is the process's own record:
/// the module hands it to its job manager (tests may use it likewise).
///
/// Threads: `load` runs on the thread that constructs the job manager, before
/// any engine thread starts; afterwards the fields are only read (the stream
/// server raises `streamPort` during its own start-up, which precedes every
/// engine thread).
struct EngineSettings
{
    /// Built-in defaults; the client identifier is the process's one.
    EngineSettings();

    static EngineSettings& instance();

    std::uint32_t bufferSize = 8192;       ///< "BufferSize"
    std::int32_t timeout = 30;             ///< "Timeout", seconds
    std::int32_t maxConcurrentJob = 2;     ///< "MaxConcurrentJob"
    std::uint32_t maxThreadPerJob = 3;     ///< "MaxThreadPerJob"
    std::int32_t maxTryPerConnection = 3;  ///< "MaxTryPerConnection"
    std::string tracker = "127.0.0.1:8880"; ///< "Tracker", address:port
    bool p2p = true;                       ///< "P2P"
    std::string data;                      ///< "Data", always ends with '/'

    /// "CAFile": a PEM file of certificates that https sources are trusted
    /// by besides the system's CA store (a portal with a CA of its own); a
    /// relative name is taken from the program folder. Empty: none. Unlike
    /// the other keys, an absent key means none, whatever an earlier load
    /// read: a CA is trusted only while the file names it.
    std::string caFile;

    /// "MaxUsingDiskSpace" (megabytes, the client's disk limit), in bytes:
    /// how much the engine's own files in the data folder may take while it
    /// downloads (DiskBound). An absent key, or one that is no positive
    /// number, means no bound, whatever an earlier load read.
    std::optional<std::uint64_t> maxUsingDiskSpace;

    /// "PrivateHostsAllowed": hosts, comma-separated, that a download may
    /// reach although they resolve to an address of this machine or its
    /// networks (see platform::TargetRule; the client keeps its portal's host
    /// there). Like "CAFile", an absent key means none, whatever an earlier
    /// load read. The process's environment variable
    /// `platform::TargetRule::ProcessHostsVariable`, in the same form, adds
    /// hosts for this process alone (kembo-get's "--allow-host"), never
    /// written to the file.
    platform::TargetRule targetRule;

    /// Sites whose requests carry no "Referer" (see HostRules); "SiteList",
    /// comma-separated, replaces the built-in list when not empty.
    std::vector<std::string> siteList;

    std::uint16_t streamPort = 8000;       ///< first port the stream server tries
    static constexpr std::uint16_t PeerQueryPort = 9980;
    static constexpr int TrackerTimeoutSeconds = 1;

    /// Version-1 UUID text made once per process, lower-case.
    std::string clientId;

    /// Path of the settings file in `programFolder` (which ends with '/'; an
    /// empty folder means the current directory); the file is created empty
    /// when missing (a failure is logged on "Boss.init" and otherwise ignored).
    static std::string settingsFile(const std::string& programFolder);

    /// Fills the record from the settings file in `programFolder` and returns
    /// the configuration object, which the caller keeps for its lifetime.
    /// Each key is read with the field's current value as its default; a
    /// value that does not convert (or a "BufferSize" of 0) keeps the current
    /// value and is logged on "Boss.init" at error priority.
    /// Throws a Poco exception when neither the configured data folder nor
    /// the fallback in the current directory can be created.
    Poco::AutoPtr<INIConfiguration> load(const std::string& programFolder);

    /// "Timeout" as a socket time-out (a negative value counts as none).
    Poco::Timespan connectionTimeout() const { return Poco::Timespan(timeout > 0 ? timeout : 0, 0); }

private:
    void loadValues(const INIConfiguration& config);
};

} // namespace kembo::engine
