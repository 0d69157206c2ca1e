#pragma once

#include "peers/HolderLengthVote.h"

#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace kembo::engine {

struct EngineSettings;

/// A job's source list: the URLs its connections may fetch ranges from. The
/// job's own URL comes first (addPeer); discovery of engines holding a
/// complete copy of the same data runs once, on the first peek after
/// `allowHolders` (the job can check their bytes): a LAN query
/// (one UDP datagram to the query destination, 100 ms for answers) and then
/// a tracker query (setting "Tracker", 1 s time-out). Both are skipped when
/// the "P2P" setting is off. Handed out in rotation.
///
/// Peers are taken only in a checked form: an address token must be a dotted
/// IPv4 address, ":" and a port, or the answer is logged as a bad reply and
/// dropped; answers of another data name or of this engine itself likewise.
/// A LAN holder is reached at the address its answer came from, with the
/// port the answer names: an answer cannot send the job to a third machine
/// (or to another service of this one). Tracker addresses are taken as the
/// tracker lists them; it learned them from the holders' own reports.
///
/// Holders (sources found by discovery, as opposed to the job's own URL)
/// are told apart: their bytes are checked against the origin. A holder
/// whose bytes differed is distrusted for the rest of the process: removed,
/// and never added again to any list. A holder whose announced length
/// differs from the job's length is not used (see HolderLengthVote).
///
/// The tracker reports ("+" and "-") are only built here and posted to the
/// job manager's notification queue; its monitor (JobMonitor) sends them with
/// sendReport.
///
/// Threads: any job thread may call any member; the list is guarded by a
/// reader/writer lock, which discovery holds for its whole length (other
/// callers of peek meanwhile get the first source without waiting). Nothing
/// throws except std::bad_alloc: network failures are logged.
class Peers
{
public:
    /// The LAN query goes to `queryDestination`; engines broadcast it to
    /// every engine's answering port, tests aim it at a loopback socket.
    /// `settings` ("P2P", "Tracker", the client identifier) outlive the list.
    Peers(std::string dataName, const EngineSettings& settings,
          Poco::Net::SocketAddress queryDestination = broadcastDestination());

    /// "255.255.255.255" and the peer query port.
    static Poco::Net::SocketAddress broadcastDestination();

    /// The next source in rotation, or "" when the list is empty. The first
    /// call runs discovery (a second thread arriving meanwhile gets the first
    /// source without waiting).
    std::string peek();

    /// From now on the first peek runs discovery; until then the list holds
    /// only the URLs added with addPeer.
    void allowHolders();

    /// Appends the URL unless present.
    void addPeer(const std::string& url);

    /// Erases every entry equal to the URL; the rotation position stays.
    void remove(const std::string& url);

    const std::string& dataName() const { return _dataName; }

    /// True for a source that discovery found (a LAN or tracker holder).
    bool isHolder(const std::string& url) const;

    /// The length most LAN holders announced (HolderLengthVote::majority).
    std::optional<std::uint64_t> majorityLength() const;

    /// True unless the holder `url` announced a length other than `length`.
    bool agreesWithLength(const std::string& url, std::uint64_t length) const;

    /// The job's length is `length` from now on: holders that announced
    /// another one are removed, and are not added by a later discovery.
    void keepLength(std::uint64_t length);

    /// Removes `url` and keeps it out of every source list of this process
    /// from now on: its bytes differed from the origin's.
    void distrust(const std::string& url);

    /// True for a URL that `distrust` named, in any list of this process.
    static bool isDistrusted(const std::string& url);

    /// A copy of the list, for tests and diagnostics.
    std::vector<std::string> sources() const;

    /// Posts the "+" tracker report (this engine holds a complete copy) to
    /// the notification queue, whatever the "P2P" setting says. May compute
    /// the local address first (up to 2 s).
    void reportComplete() const;

    /// The same with "-": this engine no longer holds the data.
    void reportRemoved() const;

    /// Posts the tracker report `operation` ('+' or '-') for `dataName`, as
    /// the two above do; for callers that let a job go without a list.
    static void postReport(char operation, const std::string& dataName, const EngineSettings& settings);

    /// Sends one tracker report (GET, 1 s time-out) and returns the answer
    /// body; "" when "P2P" is off (nothing sent) or on any error (logged on
    /// "Peers.reportRemove"). Called by the monitor.
    static std::string sendReport(const std::string& reportUrl, const EngineSettings& settings);

    /// "http://" Tracker "/" op N "@" client identifier "@" local address.
    static std::string trackerUrl(char operation, const std::string& dataName, const EngineSettings& settings);

private:
    /// Runs discovery unless done; false when the write lock could not be
    /// taken within 1 ms (another thread discovers or edits the list).
    bool tryDiscover();

    /// LAN query, then tracker query; marks the discovery done. Write lock held.
    void discover();
    void queryLAN();
    void queryWAN();

    /// Appends the stream URL of a holder's local address unless present,
    /// distrusted, or of a length the job does not use. Write lock held.
    void appendPeerAddress(const std::string& address, Poco::Logger& log,
                           std::optional<std::uint64_t> announcedLength = std::nullopt);

    /// Erases every entry equal to the URL. Write lock held.
    void eraseSource(const std::string& url);

    /// Appends the URL unless present, logging it on `log`; true when
    /// appended. Write lock held.
    bool appendSource(const std::string& url, Poco::Logger& log);

    /// Copies the first source for peeks during discovery. Write lock held.
    void keepFirst();

    std::atomic<bool> _discovered{false};
    std::atomic<bool> _holdersAllowed{false};
    std::atomic<std::uint32_t> _nextIndex{0};
    std::vector<std::string> _sources;
    mutable std::shared_timed_mutex _lock;
    std::mutex _firstLock; // guards _first; taken inside _lock, never around it
    std::string _first;
    std::string _dataName;
    const EngineSettings& _settings;
    Poco::Net::SocketAddress _queryDestination;
    std::vector<std::string> _holders;           // guarded by _lock
    HolderLengthVote _lengths;                   // guarded by _lock
    std::optional<std::uint64_t> _keptLength;    // guarded by _lock
};

} // namespace kembo::engine
