#include "peers/PeerQueryAnswerer.h"

#include "jobs/EngineSettings.h"
#include "peers/LocalAddress.h"
#include "peers/PeerDatagram.h"

#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::engine {

PeerQueryAnswerer::PeerQueryAnswerer(Lookup lookup) : _lookup(std::move(lookup))
{
}

bool PeerQueryAnswerer::answerOne(Poco::Net::DatagramSocket& socket) const
{
    Poco::Logger& log = Poco::Logger::get("Boss.monitor");
    Poco::Net::SocketAddress sender;
    const std::string text = PeerDatagram::receive(socket, sender);
    if (log.debug())
        log.debug("Peer Query [UDP " + sender.toString() + "]: " + text);
    const std::string name = PeerDatagram::parse(text).name;
    if (name.empty())
        return false;
    const std::optional<std::uint64_t> length = _lookup(name);
    if (!length)
        return false;
    const std::string answer =
        PeerDatagram::answerText(name, EngineSettings::instance().clientId, getLocalAddress(), *length);
    log.information("\n>>>\n" + answer + "<<<");
    PeerDatagram::send(socket, answer, sender);
    return true;
}

} // namespace kembo::engine
