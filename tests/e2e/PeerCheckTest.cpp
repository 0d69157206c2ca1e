// Bytes from other engines are checked before a download counts as done:
// engines on a LAN of network namespaces, some of them lying.

#include "peers/PeerLab.h"

#include <atomic>

namespace kembo::test {
namespace {

constexpr std::uint64_t CheckedSize = 2 * 1024 * 1024;
constexpr std::uint64_t OriginRate = 96 * 1024; // per connection: peers deliver most of the file
constexpr const char* TrackerAddress = "10.77.0.254";

/// A process on the LAN that answers every peer query, whatever the name,
/// naming `holder` as the place of a complete copy of `length` bytes. Runs
/// on a thread of its own until destroyed.
class QueryAnswerer
{
public:
    QueryAnswerer(const std::string& ns, std::string holder, std::uint64_t length)
        : _holder(std::move(holder)), _length(length)
    {
        inNamespace(ns, [&] { _socket.emplace(Poco::Net::SocketAddress("0.0.0.0", 9980), false); });
        _thread = std::thread([this] { answer(); });
    }

    ~QueryAnswerer()
    {
        _stop = true;
        _thread.join();
    }

private:
    void answer()
    {
        char buffer[1024];
        while (!_stop)
        {
            try
            {
                if (!_socket->poll(Poco::Timespan(0, 100000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::SocketAddress asker;
                const int size = _socket->receiveFrom(buffer, sizeof buffer, asker);
                std::istringstream query(std::string(buffer, static_cast<std::size_t>(std::max(size, 0))));
                std::string name;
                query >> name;
                const std::string answer =
                    name + "\n" + AnyClientId + "\n" + _holder + "\n" + std::to_string(_length) + "\n";
                _socket->sendTo(answer.c_str(), static_cast<int>(answer.size() + 1), asker);
            }
            catch (const Poco::Exception&)
            {
                // A datagram that could not be answered; the next one may be.
            }
        }
    }

    std::string _holder;
    std::uint64_t _length;
    std::optional<Poco::Net::DatagramSocket> _socket;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

/// One LAN with a tracker that records what it is told (and knows no
/// holders), C downloading from an origin on its own loopback, and whatever
/// lying or honest holders a test adds.
class PeerCheckTest : public PeerLab
{
protected:
    void SetUp() override
    {
        PeerLab::SetUp();
        if (IsSkipped())
            return;
        sw = lab->addNamespace("sw");
        lab->addBridge(sw, "br0", std::string(TrackerAddress) + "/24");
        inNamespace(sw, [&] { recorder = std::make_unique<TestOrigin>(TrackerAddress, 8880); });
        OriginResource noHolders;
        noHolders.body = "0\n";
        recorder->setDefault(noHolders);
        c = joinLan("c", "10.77.0.3");
    }

    void TearDown() override
    {
        processes.clear();
        answerers.clear();
        servers.clear();
        recorder.reset();
        PeerLab::TearDown();
    }

    std::string joinLan(const std::string& label, const std::string& address)
    {
        const std::string ns = lab->addNamespace(label);
        lab->plug(ns, "eth0", address + "/24", sw, "br0");
        lab->defaultRoute(ns, "eth0");
        return ns;
    }

    /// An HTTP server at `address`:8000 in `ns` serving `resource` on every path.
    TestOrigin& serverAt(const std::string& ns, const std::string& address, const OriginResource& resource)
    {
        inNamespace(ns, [&] { servers.push_back(std::make_unique<TestOrigin>(address, 8000)); });
        servers.back()->setDefault(resource);
        return *servers.back();
    }

    void answerQueries(const std::string& ns, const std::string& holder, std::uint64_t length)
    {
        answerers.push_back(std::make_unique<QueryAnswerer>(ns, holder, length));
    }

    EngineHome checkingHome(const std::string& name)
    {
        return EngineHome(folder / name, {{"Tracker", std::string(TrackerAddress) + ":8880"},
                                          {"P2P", "1"},
                                          {"BufferSize", "8192"},
                                          {"MaxThreadPerJob", std::to_string(Connections)},
                                          {"MaxTryPerConnection", "2"},
                                          {"Timeout", "10"}});
    }

    /// kembo-get in C for `url`; its exit code, its output and errors in `out`.
    std::optional<int> downloadInC(const EngineHome& engine, const std::string& url, std::string& out)
    {
        ChildProcess& process =
            start(c, {kemboGet, "--home", engine.folder().string(), "--module", module, url}, "c");
        const auto code = process.waitExit(std::chrono::seconds(180));
        out = process.output();
        return code;
    }

    /// The tracker was told `operation` ('+' or '-') for `url` by C.
    bool reportedByC(char operation, const std::string& url) const
    {
        const std::string start = std::string("/") + operation + EngineHome::dataName(url) + "@";
        for (const auto& path : recorder->pathsSeen())
        {
            if (path.rfind(start, 0) == 0 && path.size() > 15 && path.substr(path.size() - 15) == "@10.77.0.3:8000")
                return true;
        }
        return false;
    }

    static constexpr int Connections = 3;
    std::string sw;
    std::string c;
    std::unique_ptr<TestOrigin> recorder;
    std::vector<std::unique_ptr<TestOrigin>> servers;
    std::vector<std::unique_ptr<QueryAnswerer>> answerers;
};

// L answers every query with its own address and serves another file's bytes
// there; F answers naming V, an honest-looking server F does not own. The
// origin publishes its per-piece list. C's saved file is the origin's, L is
// asked at most once per connection (a connection stops asking L at its
// first wrong piece, and L is dropped then), and V is never asked.
TEST_F(PeerCheckTest, ALyingHolderIsDroppedAndAForgedAnswerIsNotFollowed)
{
    OriginResource wrong;
    wrong.size = CheckedSize;
    wrong.version = 1;
    const std::string l = joinLan("l", "10.77.0.5");
    TestOrigin& liar = serverAt(l, "10.77.0.5", wrong);
    answerQueries(l, "10.77.0.5:8000", CheckedSize);
    const std::string f = joinLan("f", "10.77.0.6");
    answerQueries(f, "10.77.0.7:8000", CheckedSize);
    OriginResource right;
    right.size = CheckedSize;
    TestOrigin& victim = serverAt(joinLan("v", "10.77.0.7"), "10.77.0.7", right);

    inNamespace(c, [&] { origin = std::make_unique<TestOrigin>(); });
    OriginResource video = right;
    video.bytesPerSecond = OriginRate;
    video.pieceListSize = 256 * 1024;
    origin->setDefault(video);
    const std::string url = origin->url("/lies/video.flv");
    const EngineHome downloader = checkingHome("c");
    std::string out;
    EXPECT_EQ(downloadInC(downloader, url, out), 0) << out;
    EXPECT_TRUE(TestOrigin::fileMatches(downloader.dataPath(url).string(), CheckedSize));
    EXPECT_GE(liar.rangesSeen().size(), 1u) << "the lying holder was never asked: nothing was tested";
    EXPECT_LE(liar.rangesSeen().size(), static_cast<std::size_t>(Connections));
    EXPECT_NE(out.find("differ from the origin's"), std::string::npos) << out;
    EXPECT_EQ(victim.requestCount(), 0u);
    // Every byte now checked, the copy is offered to others.
    EXPECT_TRUE(reportedByC('+', url));
}

// H holds the file with one byte changed near its end. The windows compared
// with the origin will most likely miss it; the origin's digest does not.
TEST_F(PeerCheckTest, OneChangedByteIsFoundWithTheOriginsDigest)
{
    OriginResource almost;
    almost.size = CheckedSize;
    almost.corruptAt = CheckedSize - 1000;
    const std::string h = joinLan("h", "10.77.0.5");
    TestOrigin& holder = serverAt(h, "10.77.0.5", almost);
    answerQueries(h, "10.77.0.5:8000", CheckedSize);

    inNamespace(c, [&] { origin = std::make_unique<TestOrigin>(); });
    OriginResource video;
    video.size = CheckedSize;
    video.bytesPerSecond = OriginRate;
    video.reprDigest = true;
    origin->setDefault(video);
    const std::string url = origin->url("/digest/video.flv");
    const EngineHome downloader = checkingHome("c");
    std::string out;
    EXPECT_EQ(downloadInC(downloader, url, out), 0) << out;
    EXPECT_TRUE(TestOrigin::fileMatches(downloader.dataPath(url).string(), CheckedSize));
    EXPECT_GE(holder.rangesSeen().size(), 1u) << "the holder was never asked: nothing was tested";
    // Found by a window or, far more likely, by the digest: either way found.
    EXPECT_TRUE(out.find("does not match the origin's sha-256 digest") != std::string::npos ||
                out.find("differ from the origin's") != std::string::npos)
        << out;
    EXPECT_NE(out.find("checked " + downloader.dataPath(url).string() + " against the origin's sha-256 digest"),
              std::string::npos)
        << out;
}

// The origin is gone from the start. A and B hold the whole video, S a copy
// cut short. Without an answer of the origin there is no digest to check the
// holders' bytes against, so C asks none of them: the download fails, nothing
// is stored, and C never offers a copy.
TEST_F(PeerCheckTest, WithoutTheOriginNoHolderIsAsked)
{
    const std::string url = "http://127.0.0.1:1/gone/video.flv";
    const std::string reporting = std::string(TrackerAddress) + ":8880";
    const std::map<std::string, std::pair<std::string, std::uint64_t>> holders = {
        {"s", {"10.77.0.4", CheckedSize / 2}}, {"a", {"10.77.0.1", CheckedSize}}, {"b", {"10.77.0.2", CheckedSize}}};
    std::map<std::string, std::string> spaces;
    for (const auto& [label, holder] : holders)
    {
        EngineHome engine = home(label, reporting);
        engine.seedCompleteCopy(url, holder.second);
        spaces[label] = joinLan(label, holder.first);
        serve(spaces[label], engine, url);
    }
    const auto sentByHolders = [&] {
        std::uint64_t sent = 0;
        for (const auto& [label, ns] : spaces)
            sent += lab->sentBytes(ns, "eth0");
        return sent;
    };
    const std::uint64_t sentBefore = sentByHolders();
    const EngineHome downloader = checkingHome("c");
    std::string out;
    EXPECT_EQ(downloadInC(downloader, url, out), 1) << out;
    EXPECT_FALSE(fs::exists(downloader.dataPath(url)) && fs::file_size(downloader.dataPath(url)) > 0);
    // Their answers to C's query are all the holders sent: no copy's bytes.
    EXPECT_LT(sentByHolders() - sentBefore, 64u * 1024u);
    EXPECT_FALSE(reportedByC('+', url));
}

} // namespace
} // namespace kembo::test
