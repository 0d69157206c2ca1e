#pragma once

#include "FakeTracker.h"

#include "jobs/EngineSettings.h"
#include "peers/Peers.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kembo::engine::test {

/// The network a source list sees in these tests, all on 127.0.0.1: `lan`
/// stands for the broadcast address (the LAN query is aimed at it), and
/// `tracker` is the "Tracker" setting. The engine's local address is
/// learned from a listening tracker, so it carries a port. Settings are
/// put back afterwards.
class PeerFixture : public ::testing::Test
{
protected:
    static constexpr const char* Name = "0123456789abcdef0123456789abcdef.flv";
    static constexpr const char* Own = "http://127.0.0.1:8001/v.flv";

    void SetUp() override;
    void TearDown() override;

    /// A source list whose LAN query goes to `lan`, holders allowed.
    std::unique_ptr<Peers> makePeers(const std::string& name = Name) const;

    /// Answers the next datagram on `lan` with `replies`, each sent to its
    /// sender with a terminating NUL, on a thread of its own (one at a time;
    /// joined by the next call or at the end); the future gives the text.
    std::future<std::string> answerNextQuery(std::vector<std::string> replies);

    /// True when the next datagram on `lan` is `marker`, sent now from
    /// another socket: nothing else arrived before it.
    bool nothingArrivedBefore(const std::string& marker);

    /// "127.0.0.1:port" of a port where nothing listens.
    static std::string closedEndpoint();

    static std::string peerUrl(const std::string& address, const std::string& name = Name)
    {
        return "http://" + address + "/" + name;
    }

    FakeTracker tracker;
    Poco::Net::DatagramSocket lan{Poco::Net::SocketAddress("127.0.0.1", 0), false};
    std::string localAddress;
    std::string clientId;

private:
    EngineSettings _saved;
    std::thread _answerer;
};

} // namespace kembo::engine::test
