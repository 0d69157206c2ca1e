#include "PeerFixture.h"

#include "jobs/JobNotification.h"
#include "peers/LocalAddress.h"
#include "peers/PeerDatagram.h"

#include <Poco/Net/ServerSocket.h>

namespace kembo::engine::test {

namespace {

constexpr long ReceiveTimeoutSeconds = 20;

} // namespace

void PeerFixture::SetUp()
{
    _saved = EngineSettings::instance();
    EngineSettings::instance().tracker = tracker.endpoint();
    EngineSettings::instance().p2p = true;
    lan.setReceiveTimeout(Poco::Timespan(ReceiveTimeoutSeconds, 0));
    // The first call of the process fixes the value; the tracker listens now.
    localAddress = getLocalAddress();
    clientId = EngineSettings::instance().clientId;
    ASSERT_TRUE(PeerDatagram::isPeerAddress(localAddress)) << localAddress;
    JobNotification::queue().clear();
}

void PeerFixture::TearDown()
{
    if (_answerer.joinable())
        _answerer.join();
    JobNotification::queue().clear();
    EngineSettings::instance() = _saved;
}

std::unique_ptr<Peers> PeerFixture::makePeers(const std::string& name) const
{
    auto peers = std::make_unique<Peers>(name, EngineSettings::instance(), lan.address());
    peers->allowHolders();
    return peers;
}

std::future<std::string> PeerFixture::answerNextQuery(std::vector<std::string> replies)
{
    auto query = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = query->get_future();
    if (_answerer.joinable())
        _answerer.join();
    _answerer = std::thread([this, query, replies = std::move(replies)] {
        try
        {
            Poco::Net::SocketAddress sender;
            const std::string text = PeerDatagram::receive(lan, sender);
            for (const auto& reply : replies)
                PeerDatagram::send(lan, reply, sender);
            query->set_value(text);
        }
        catch (...)
        {
            query->set_exception(std::current_exception());
        }
    });
    return result;
}

bool PeerFixture::nothingArrivedBefore(const std::string& marker)
{
    Poco::Net::DatagramSocket other(Poco::Net::SocketAddress::IPv4);
    PeerDatagram::send(other, marker, lan.address());
    Poco::Net::SocketAddress sender;
    return PeerDatagram::receive(lan, sender) == marker;
}

std::string PeerFixture::closedEndpoint()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string endpoint = socket.address().toString();
    socket.close();
    return endpoint;
}

} // namespace kembo::engine::test
