// Several engines (kembo-get --serve) on networks of their own: network
// namespaces joined by bridges, built and torn down by each test. Nothing
// here touches an interface of the namespace the test runs in.

#include "peers/PeerLab.h"

namespace kembo::test {
namespace {

using PeerExchangeTest = PeerLab;


// One LAN (a bridge) with engines A, B and D holding a complete copy (D with
// peer exchange off), C downloading the same URL from an origin in its own
// namespace, and E, a plain socket on the query port that hears broadcasts.
// A, B and D report to a tracker; C's tracker never answers, so every peer C
// finds comes from its LAN query.
TEST_F(PeerExchangeTest, EnginesOnOneLanShareACompleteCopy)
{
    const std::string sw = lab->addNamespace("sw");
    lab->addBridge(sw, "br0", "10.77.0.254/24");
    std::map<std::string, std::string> ns;
    const std::map<std::string, std::string> addresses = {
        {"a", "10.77.0.1"}, {"b", "10.77.0.2"}, {"c", "10.77.0.3"}, {"d", "10.77.0.4"}, {"e", "10.77.0.9"}};
    for (const auto& [label, address] : addresses)
    {
        ns[label] = lab->addNamespace(label);
        lab->plug(ns[label], "eth0", address + "/24", sw, "br0");
        lab->defaultRoute(ns[label], "eth0");
    }
    startTracker(sw, "10.77.0.254");
    inNamespace(sw, [&] { silentTracker.emplace(Poco::Net::SocketAddress("10.77.0.254", 8881)); });
    inNamespace(ns["e"], [&] {
        observer.emplace(Poco::Net::SocketAddress("0.0.0.0", 9980), false);
        observer->setReceiveTimeout(Poco::Timespan(10, 0));
    });

    inNamespace(ns["c"], [&] { origin = std::make_unique<TestOrigin>(); });
    OriginResource video;
    video.size = VideoSize;
    video.stallAfter = 65536; // C cannot finish without the origin going away
    video.pieceListSize = 256 * 1024; // which lets C check the peers' bytes without it
    origin->setDefault(video);
    const std::string url = origin->url("/lan/video.flv");
    const std::string name = EngineHome::dataName(url);

    const std::string reporting = "10.77.0.254:8880";
    for (const char* label : {"a", "b"})
    {
        EngineHome engine = home(label, reporting);
        engine.seedCompleteCopy(url, VideoSize);
        serve(ns[label], engine, url);
    }
    EngineHome answering = home("d", reporting, false);
    answering.seedCompleteCopy(url, VideoSize);
    serve(ns["d"], answering, url);
    // Each "+" report has been sent, so the monitors are free to answer.
    ASSERT_TRUE(eventually([&] {
        const auto known = holders(sw, "10.77.0.254", name);
        return listed(known, "10.77.0.1:8000") && listed(known, "10.77.0.2:8000");
    }));

    // With peer exchange off a download asks nobody.
    EXPECT_EQ(download(ns["d"], home("d-off", reporting, false), "http://127.0.0.1:1/off/video.flv"), 1);
    EXPECT_FALSE(observer->poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) << "an engine with P2P off asked";
    // ... yet still answers for its complete copy.
    Poco::Net::SocketAddress from;
    char buffer[1024];
    inNamespace(ns["e"], [&] {
        const std::string query = name + "\n" + AnyClientId + "\n";
        observer->sendTo(query.c_str(), static_cast<int>(query.size() + 1), Poco::Net::SocketAddress("10.77.0.4", 9980));
    });
    const int received = observer->receiveFrom(buffer, sizeof buffer, from);
    std::istringstream answer(std::string(buffer, static_cast<std::size_t>(std::max(received, 0))));
    std::string answeredName, answeredId, answeredAddress;
    std::uint64_t answeredLength = 0;
    answer >> answeredName >> answeredId >> answeredAddress >> answeredLength;
    EXPECT_EQ(answeredName, name);
    EXPECT_EQ(answeredAddress, "10.77.0.4:8000");
    EXPECT_EQ(answeredLength, VideoSize);

    const auto sentByPeers = [&] {
        std::uint64_t sent = 0;
        for (const char* label : {"a", "b", "d"})
            sent += lab->sentBytes(ns[label], "eth0");
        return sent;
    };
    const std::uint64_t sentBefore = sentByPeers();
    EngineHome downloader = home("c", "10.77.0.254:8881");
    ChildProcess& c = start(ns["c"], {kemboGet, "--home", downloader.folder().string(), "--module", module, url}, "c");
    ASSERT_TRUE(eventually([&] { return !origin->rangesSeen().empty(); })) << "C took no range from the origin";
    origin.reset();
    EXPECT_EQ(c.waitExit(std::chrono::seconds(180)), 0) << "C did not complete from the peers";
    EXPECT_TRUE(TestOrigin::fileMatches(downloader.dataPath(url).string(), VideoSize));
    // The LAN peers sent C most of the copy. How the bytes split among A, B
    // and D (which answers for its copy with peer exchange off) depends on
    // whose answer C heard first and how fast each copy streams, so only
    // their sum is fixed.
    EXPECT_GE(sentByPeers() - sentBefore, VideoSize / 2);
    // E heard C's query: the one broadcast reached the whole LAN.
    const int heard = observer->receiveFrom(buffer, sizeof buffer, from);
    EXPECT_EQ(from.host().toString(), "10.77.0.3");
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max(heard, 0))).substr(0, name.size()), name);
}

// Two LANs joined by a router that also runs the tracker: C cannot hear A's
// answers to a broadcast but finds A through the tracker, and completes from
// A once its origin has gone. When A goes, its "-" report makes the tracker
// forget it.
TEST_F(PeerExchangeTest, TrackerLetsEnginesOnOtherNetworksShare)
{
    const std::string sw1 = lab->addNamespace("sw1");
    const std::string sw2 = lab->addNamespace("sw2");
    lab->addBridge(sw1, "br1");
    lab->addBridge(sw2, "br2");
    const std::string router = lab->addNamespace("r");
    lab->plug(router, "eth1", "10.78.1.254/24", sw1, "br1");
    lab->plug(router, "eth2", "10.78.2.254/24", sw2, "br2");
    lab->enableForwarding(router);
    const std::string a = lab->addNamespace("a");
    lab->plug(a, "eth0", "10.78.1.1/24", sw1, "br1");
    lab->defaultRoute(a, "eth0", "10.78.1.254");
    const std::string c = lab->addNamespace("c");
    lab->plug(c, "eth0", "10.78.2.3/24", sw2, "br2");
    lab->defaultRoute(c, "eth0", "10.78.2.254");
    startTracker(router, "10.78.1.254");

    inNamespace(c, [&] { origin = std::make_unique<TestOrigin>(); });
    OriginResource video;
    video.size = VideoSize;
    video.stallAfter = 65536;
    video.pieceListSize = 256 * 1024;
    origin->setDefault(video);
    const std::string url = origin->url("/wan/video.flv");
    const std::string name = EngineHome::dataName(url);
    const std::string trackerEndpoint = "10.78.1.254:8880";
    EngineHome holder = home("a", trackerEndpoint);
    holder.seedCompleteCopy(url, VideoSize);
    ChildProcess& engineA = serve(a, holder, url);
    ASSERT_TRUE(eventually([&] { return listed(holders(router, "10.78.1.254", name), "10.78.1.1:8000"); }))
        << "A's \"+\" report did not reach the tracker";

    const std::uint64_t sentByA = lab->sentBytes(a, "eth0");
    EngineHome downloader = home("c", trackerEndpoint);
    ChildProcess& engineC =
        start(c, {kemboGet, "--home", downloader.folder().string(), "--module", module, url}, "c");
    ASSERT_TRUE(eventually([&] { return !origin->rangesSeen().empty(); })) << "C took no range from the origin";
    origin.reset();
    EXPECT_EQ(engineC.waitExit(std::chrono::seconds(180)), 0) << "C did not complete from A";
    EXPECT_TRUE(TestOrigin::fileMatches(downloader.dataPath(url).string(), VideoSize));
    EXPECT_GT(lab->sentBytes(a, "eth0") - sentByA, 8192u);

    // Letting the job go (here: the engine shutting down) withdraws it.
    EXPECT_EQ(engineA.terminate(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(eventually([&] { return !listed(holders(router, "10.78.1.254", name), "10.78.1.1:8000"); }))
        << "the tracker still lists A";
}

} // namespace
} // namespace kembo::test
