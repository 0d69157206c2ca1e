#pragma once

#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace kembo::engine {

/// A job's source list: the URLs its connections may fetch ranges from. The
/// job's own URL comes first (addPeer); discovery of engines holding a
/// complete copy of the same data runs once, on the first peek: a LAN query
/// (one UDP datagram to the query destination, 100 ms for answers) and then
/// a tracker query (setting "Tracker", 1 s time-out). Both are skipped when
/// the "P2P" setting is off. Handed out in rotation.
///
/// Peers are taken only in a checked form: an address token must be a dotted
/// IPv4 address, ":" and a port, or the answer is logged as a bad reply and
/// dropped; answers of another data name or of this engine itself likewise.
///
/// The tracker reports ("+" and "-") are only built here and posted to the
/// job manager's notification queue; the monitor sends them with sendReport.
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
    explicit Peers(std::string dataName, Poco::Net::SocketAddress queryDestination = broadcastDestination());

    /// "255.255.255.255" and the peer query port.
    static Poco::Net::SocketAddress broadcastDestination();

    /// The next source in rotation, or "" when the list is empty. The first
    /// call runs discovery (a second thread arriving meanwhile gets the first
    /// source without waiting).
    std::string peek();

    /// Appends the URL unless present.
    void addPeer(const std::string& url);

    /// Erases every entry equal to the URL; the rotation position stays.
    void remove(const std::string& url);

    const std::string& dataName() const { return _dataName; }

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
    static void postReport(char operation, const std::string& dataName);

    /// Sends one tracker report (GET, 1 s time-out) and returns the answer
    /// body; "" when "P2P" is off (nothing sent) or on any error (logged on
    /// "Peers.reportRemove"). Called by the monitor.
    static std::string sendReport(const std::string& reportUrl);

    /// "http://" Tracker "/" op N "@" client identifier "@" local address.
    static std::string trackerUrl(char operation, const std::string& dataName);

private:
    /// Runs discovery unless done; false when the write lock could not be
    /// taken within 1 ms (another thread discovers or edits the list).
    bool tryDiscover();

    /// LAN query, then tracker query; marks the discovery done. Write lock held.
    void discover();
    void queryLAN();
    void queryWAN();

    /// Appends the stream URL of a peer's local address unless present.
    /// Write lock held.
    void appendPeerAddress(const std::string& address, Poco::Logger& log);

    /// Appends the URL unless present, logging it on `log`; true when
    /// appended. Write lock held.
    bool appendSource(const std::string& url, Poco::Logger& log);

    /// Copies the first source for peeks during discovery. Write lock held.
    void keepFirst();

    std::atomic<bool> _discovered{false};
    std::atomic<std::uint32_t> _nextIndex{0};
    std::vector<std::string> _sources;
    mutable std::shared_timed_mutex _lock;
    std::mutex _firstLock; // guards _first; taken inside _lock, never around it
    std::string _first;
    std::string _dataName;
    Poco::Net::SocketAddress _queryDestination;
};

} // namespace kembo::engine
