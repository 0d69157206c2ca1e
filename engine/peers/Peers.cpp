#include "peers/Peers.h"

#include "jobs/EngineSettings.h"
#include "jobs/JobNotification.h"
#include "jobs/PlainDecimal.h"
#include "peers/LocalAddress.h"
#include "peers/PeerDatagram.h"
#include "peers/TrackerClient.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Thread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>

namespace kembo::engine {

namespace {

constexpr long AnswerWaitMilliseconds = 100;

bool peerExchangeOn(const EngineSettings& settings)
{
    if (settings.p2p)
        return true;
    Poco::Logger::get("Peers").information("P2P Disabled!");
    return false;
}

void logError(Poco::Logger& log, const std::exception& error)
{
    const auto* poco = dynamic_cast<const Poco::Exception*>(&error);
    log.error(poco ? poco->displayText() : std::string(error.what()));
}

// Holders whose bytes differed from the origin's, for the life of the process.
struct Distrusted
{
    std::mutex mutex;
    std::set<std::string> urls;
};

Distrusted& distrusted()
{
    static Distrusted instance;
    return instance;
}

// The holder's own address as the datagram's source shows it, with the port
// its answer names (`address` is a checked address token).
std::string holderAddress(const Poco::Net::SocketAddress& sender, const std::string& address)
{
    return sender.host().toString() + address.substr(address.find(':'));
}

} // namespace

Peers::Peers(std::string dataName, const EngineSettings& settings, Poco::Net::SocketAddress queryDestination)
    : _dataName(std::move(dataName))
    , _settings(settings)
    , _queryDestination(std::move(queryDestination))
{
}

Poco::Net::SocketAddress Peers::broadcastDestination()
{
    return Poco::Net::SocketAddress("255.255.255.255", EngineSettings::PeerQueryPort);
}

std::string Peers::peek()
{
    if (!_discovered && _holdersAllowed && !tryDiscover())
    {
        // Someone discovers or edits the list: go on with the first source,
        // kept apart so that reading it never waits for the discovery.
        std::lock_guard guard(_firstLock);
        return _first;
    }
    std::shared_lock reader(_lock);
    if (_sources.empty())
        return {};
    return _sources[_nextIndex++ % _sources.size()];
}

bool Peers::tryDiscover()
{
    std::unique_lock writer(_lock, std::chrono::milliseconds(1));
    if (!writer.owns_lock())
        return false;
    if (!_discovered)
        discover();
    return true;
}

void Peers::allowHolders()
{
    _holdersAllowed = true;
}

void Peers::addPeer(const std::string& url)
{
    std::unique_lock writer(_lock);
    appendSource(url, Poco::Logger::get("Peers.queryWAN"));
}

void Peers::remove(const std::string& url)
{
    std::unique_lock writer(_lock);
    eraseSource(url);
}

void Peers::eraseSource(const std::string& url)
{
    _sources.erase(std::remove(_sources.begin(), _sources.end(), url), _sources.end());
    keepFirst();
}

bool Peers::isHolder(const std::string& url) const
{
    std::shared_lock reader(_lock);
    return std::find(_holders.begin(), _holders.end(), url) != _holders.end();
}

std::optional<std::uint64_t> Peers::majorityLength() const
{
    std::shared_lock reader(_lock);
    return _lengths.majority();
}

bool Peers::agreesWithLength(const std::string& url, std::uint64_t length) const
{
    std::shared_lock reader(_lock);
    return _lengths.agrees(url, length);
}

void Peers::keepLength(std::uint64_t length)
{
    std::unique_lock writer(_lock);
    _keptLength = length;
    for (const auto& holder : _holders)
    {
        if (_lengths.agrees(holder, length) ||
            std::find(_sources.begin(), _sources.end(), holder) == _sources.end())
            continue;
        Poco::Logger::get("Peers").information(holder + " holds a copy of " +
                                               std::to_string(*_lengths.announced(holder)) + " bytes, not " +
                                               std::to_string(length) + ": not used");
        eraseSource(holder);
    }
}

void Peers::distrust(const std::string& url)
{
    {
        std::lock_guard guard(distrusted().mutex);
        distrusted().urls.insert(url);
    }
    remove(url);
}

bool Peers::isDistrusted(const std::string& url)
{
    std::lock_guard guard(distrusted().mutex);
    return distrusted().urls.count(url) > 0;
}

void Peers::keepFirst()
{
    std::lock_guard guard(_firstLock);
    _first = _sources.empty() ? std::string() : _sources.front();
}

std::vector<std::string> Peers::sources() const
{
    std::shared_lock reader(_lock);
    return _sources;
}

void Peers::discover()
{
    queryLAN();
    queryWAN();
    _discovered = true;
}

// Answers that come after the wait and the draining are lost: the exchange
// is one short look around, not a subscription.
void Peers::queryLAN()
{
    if (!peerExchangeOn(_settings))
        return;
    Poco::Logger& log = Poco::Logger::get("Peers.queryLAN");
    const std::string& ownId = _settings.clientId;
    try
    {
        log.information("Broadcast Query...\n");
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
        socket.setBroadcast(true);
        socket.setBlocking(true);
        PeerDatagram::send(socket, PeerDatagram::queryText(_dataName, ownId), _queryDestination);
        Poco::Thread::sleep(AnswerWaitMilliseconds);
        while (socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ))
        {
            Poco::Net::SocketAddress sender;
            const PeerDatagram answer = PeerDatagram::parse(PeerDatagram::receive(socket, sender));
            if (answer.name != _dataName || answer.clientId == ownId || !PeerDatagram::isPeerAddress(answer.address))
            {
                log.warning("Reply Bad Query [UDP " + sender.toString() + "]: " + answer.address);
                continue;
            }
            log.debug("Reply Query [UDP " + sender.toString() + "]: " + answer.address);
            appendPeerAddress(holderAddress(sender, answer.address), log, PlainDecimal::parse(answer.length));
        }
    }
    catch (const std::exception& error)
    {
        logError(log, error);
    }
}

void Peers::queryWAN()
{
    if (!peerExchangeOn(_settings))
        return;
    Poco::Logger& log = Poco::Logger::get("Peers.queryWAN");
    try
    {
        const std::string own = getLocalAddress();
        std::istringstream body(TrackerClient::get(trackerUrl('?', _dataName, _settings)));
        long count = 0;
        body >> count;
        std::string address;
        while (body >> address && !address.empty())
        {
            if (address == own)
                continue;
            if (!PeerDatagram::isPeerAddress(address))
            {
                log.warning("Reply Bad Tracker: " + address);
                continue;
            }
            appendPeerAddress(address, log);
        }
    }
    catch (const std::exception& error)
    {
        logError(log, error);
    }
}

void Peers::appendPeerAddress(const std::string& address, Poco::Logger& log,
                              std::optional<std::uint64_t> announcedLength)
{
    const std::string url = "http://" + address + "/" + _dataName;
    if (isDistrusted(url))
    {
        log.warning(_dataName + ":" + url + " sent bytes that differed from the origin's: not used");
        return;
    }
    if (announcedLength)
        _lengths.announce(url, *announcedLength);
    if (_keptLength && !_lengths.agrees(url, *_keptLength))
    {
        log.information(url + " holds a copy of " + std::to_string(*announcedLength) + " bytes, not " +
                        std::to_string(*_keptLength) + ": not used");
        return;
    }
    if (appendSource(url, log))
        _holders.push_back(url);
}

bool Peers::appendSource(const std::string& url, Poco::Logger& log)
{
    if (std::find(_sources.begin(), _sources.end(), url) != _sources.end())
        return false;
    log.information(_dataName + ":" + url);
    _sources.push_back(url);
    keepFirst();
    return true;
}

void Peers::reportComplete() const
{
    postReport('+', _dataName, _settings);
}

void Peers::reportRemoved() const
{
    postReport('-', _dataName, _settings);
}

void Peers::postReport(char operation, const std::string& dataName, const EngineSettings& settings)
{
    JobNotification::post(JobNotification::TrackerReport, trackerUrl(operation, dataName, settings));
}

std::string Peers::sendReport(const std::string& reportUrl, const EngineSettings& settings)
{
    if (!settings.p2p)
        return {};
    try
    {
        return TrackerClient::get(reportUrl);
    }
    catch (const std::exception& error)
    {
        logError(Poco::Logger::get("Peers.reportRemove"), error);
    }
    return {};
}

std::string Peers::trackerUrl(char operation, const std::string& dataName, const EngineSettings& settings)
{
    return "http://" + settings.tracker + "/" + operation + dataName + "@" + settings.clientId + "@" +
           getLocalAddress();
}

} // namespace kembo::engine
