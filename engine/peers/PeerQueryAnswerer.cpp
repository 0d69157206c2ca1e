#include "peers/PeerQueryAnswerer.h"

#include "jobs/EngineSettings.h"
#include "peers/LocalAddress.h"
#include "peers/PeerDatagram.h"

#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::engine {

PeerQueryAnswerer::PeerQueryAnswerer(Lookup lookup, LocalNetworks networks, AnswerRates rates)
    : _lookup(std::move(lookup))
    , _networks(std::move(networks))
    , _rates(rates)
{
}

bool PeerQueryAnswerer::answerOne(Poco::Net::DatagramSocket& socket)
{
    Poco::Logger& log = Poco::Logger::get("Boss.monitor");
    Poco::Net::SocketAddress sender;
    const std::string text = PeerDatagram::receive(socket, sender);
    if (log.debug())
        log.debug("Peer Query [UDP " + sender.toString() + "]: " + text);
    if (!_networks.contains(sender.host()))
        return false;
    const std::string name = PeerDatagram::parse(text).name;
    if (name.empty())
        return false;
    const std::optional<std::uint64_t> length = _lookup(name);
    if (!length)
        return false;
    if (!_rates.allow(sender.host().toString()))
    {
        if (log.debug())
            log.debug("Peer Query [UDP " + sender.toString() + "]: over the answer rate, not answered");
        return false;
    }
    const std::string answer =
        PeerDatagram::answerText(name, EngineSettings::instance().clientId, getLocalAddress(), *length);
    log.information("\n>>>\n" + answer + "<<<");
    PeerDatagram::send(socket, answer, sender);
    return true;
}

} // namespace kembo::engine
