#include "peers/Peers.h"

#include "jobs/EngineSettings.h"
#include "jobs/JobNotification.h"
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
#include <sstream>

namespace kembo::engine {

namespace {

constexpr long AnswerWaitMilliseconds = 100;

bool peerExchangeOn()
{
    if (EngineSettings::instance().p2p)
        return true;
    Poco::Logger::get("Peers").information("P2P Disabled!");
    return false;
}

void logError(Poco::Logger& log, const std::exception& error)
{
    const auto* poco = dynamic_cast<const Poco::Exception*>(&error);
    log.error(poco ? poco->displayText() : std::string(error.what()));
}

} // namespace

Peers::Peers(std::string dataName, Poco::Net::SocketAddress queryDestination)
    : _dataName(std::move(dataName))
    , _queryDestination(std::move(queryDestination))
{
}

Poco::Net::SocketAddress Peers::broadcastDestination()
{
    return Poco::Net::SocketAddress("255.255.255.255", EngineSettings::PeerQueryPort);
}

std::string Peers::peek()
{
    if (!_discovered && !tryDiscover())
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

void Peers::addPeer(const std::string& url)
{
    std::unique_lock writer(_lock);
    appendSource(url, Poco::Logger::get("Peers.queryWAN"));
}

void Peers::remove(const std::string& url)
{
    std::unique_lock writer(_lock);
    _sources.erase(std::remove(_sources.begin(), _sources.end(), url), _sources.end());
    keepFirst();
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
    if (!peerExchangeOn())
        return;
    Poco::Logger& log = Poco::Logger::get("Peers.queryLAN");
    const std::string& ownId = EngineSettings::instance().clientId;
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
            appendPeerAddress(answer.address, log);
        }
    }
    catch (const std::exception& error)
    {
        logError(log, error);
    }
}

void Peers::queryWAN()
{
    if (!peerExchangeOn())
        return;
    Poco::Logger& log = Poco::Logger::get("Peers.queryWAN");
    try
    {
        const std::string own = getLocalAddress();
        std::istringstream body(TrackerClient::get(trackerUrl('?', _dataName)));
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

void Peers::appendPeerAddress(const std::string& address, Poco::Logger& log)
{
    appendSource("http://" + address + "/" + _dataName, log);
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
    postReport('+', _dataName);
}

void Peers::reportRemoved() const
{
    postReport('-', _dataName);
}

void Peers::postReport(char operation, const std::string& dataName)
{
    JobNotification::post(JobNotification::TrackerReport, trackerUrl(operation, dataName));
}

std::string Peers::sendReport(const std::string& reportUrl)
{
    if (!EngineSettings::instance().p2p)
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

std::string Peers::trackerUrl(char operation, const std::string& dataName)
{
    const EngineSettings& settings = EngineSettings::instance();
    return "http://" + settings.tracker + "/" + operation + dataName + "@" + settings.clientId + "@" +
           getLocalAddress();
}

} // namespace kembo::engine
