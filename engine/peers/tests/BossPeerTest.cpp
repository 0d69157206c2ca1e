// The job manager's side of the peer exchange: answers on the peer query
// port and the "-" reports of jobs it lets go. The port is fixed, so the
// scenario runs in a child process with a network namespace of its own
// (loopback only); other engines of parallel tests never see it.

#include "FakeTracker.h"

#include "jobs/Boss.h"
#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"
#include "peers/PeerDatagram.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kembo::engine::test {
namespace {

namespace fs = std::filesystem;
using Poco::Net::DatagramSocket;
using Poco::Net::SocketAddress;

constexpr std::uint64_t Size = 50000;

void bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ::ioctl(fd, SIOCGIFFLAGS, &request);
    request.ifr_flags |= IFF_UP;
    ::ioctl(fd, SIOCSIFFLAGS, &request);
    ::close(fd);
}

// A finished single-connection download (or, with fewer bytes, an unfinished one).
void seed(const fs::path& data, const std::string& url, std::uint64_t stored, std::uint64_t total)
{
    const fs::path file = data / DataName::of(url);
    std::ofstream(file, std::ios::binary) << std::string(stored, 'x');
    std::ofstream(file.string() + ".log") << url << " " << url << " " << total << " 0 \n";
}

template <class Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

std::string ask(DatagramSocket& asker, const std::string& query)
{
    PeerDatagram::send(asker, query, SocketAddress("127.0.0.1", EngineSettings::PeerQueryPort));
    SocketAddress from;
    return PeerDatagram::receive(asker, from);
}

bool sawReport(const FakeTracker& tracker, char operation, const std::string& url)
{
    for (const auto& target : tracker.targets())
    {
        if (target.rfind(std::string("/") + operation + DataName::of(url) + "@", 0) == 0)
            return true;
    }
    return false;
}

void scenario()
{
    if (::unshare(CLONE_NEWNET) != 0)
        std::exit(3);
    bringLoopbackUp();
    char pattern[] = "/tmp/kembo-bosspeer-XXXXXX";
    if (!::mkdtemp(pattern))
        std::exit(4);
    const fs::path folder = pattern;
    {
        FakeTracker tracker;
        tracker.setBody("OK\n");
        fs::create_directories(folder / "data");
        std::ofstream(folder / "Kembo.ini") << "[Download]\nTracker=" << tracker.endpoint() << "\nP2P=1\n";
        const std::string kept = "http://origin.test/kept.flv";
        const std::string removed = "http://origin.test/removed.flv";
        const std::string cleared = "http://origin.test/cleared.flv";
        const std::string partial = "http://origin.test/partial.flv";
        seed(folder / "data", kept, Size, Size);
        seed(folder / "data", removed, Size, Size);
        seed(folder / "data", cleared, Size, Size);
        seed(folder / "data", partial, 100, Size);
        const std::string notMedia = "http://origin.test/notes.zzz";
        seed(folder / "data", notMedia, Size, Size);

        const std::string closing = "http://origin.test/closing.flv";
        std::optional<Boss> boss;
        boss.emplace(folder.string() + "/", EngineSettings::instance());
        ASSERT_TRUE(eventually([&] { return boss->list().size() > 5 * kept.size(); })) << boss->list();
        const std::string own = "\n" + EngineSettings::instance().clientId + "\n127.0.0.1:" +
                                std::to_string(boss->streamPort()) + "\n" + std::to_string(Size) + "\n";

        DatagramSocket asker(SocketAddress("127.0.0.1", 0), false);
        asker.setReceiveTimeout(Poco::Timespan(30, 0));
        EXPECT_EQ(ask(asker, DataName::of(kept) + "\nasker\n"), DataName::of(kept) + own);
        EXPECT_EQ(ask(asker, cleared + "\nasker\n"), cleared + own);
        // No answer for an unfinished job nor for a complete copy the stream
        // server would not give others (no media type): the next answer is
        // for the next query.
        for (const std::string& unanswered : {partial, notMedia})
        {
            PeerDatagram::send(asker, DataName::of(unanswered) + "\nasker\n", SocketAddress("127.0.0.1", 9980));
            EXPECT_EQ(ask(asker, DataName::of(kept) + "\nasker\n"), DataName::of(kept) + own) << unanswered;
        }

        // A job let go says "-"; reading a complete file's information
        // through a temporary job does not.
        boss->remove(removed);
        EXPECT_TRUE(eventually([&] { return sawReport(tracker, '-', removed); }));
        boss->info(removed);
        boss->remove(kept);
        EXPECT_TRUE(eventually([&] { return sawReport(tracker, '-', kept); }));
        EXPECT_EQ(tracker.targets().size(), 2u);
        boss->clearAll();
        EXPECT_TRUE(eventually([&] { return sawReport(tracker, '-', cleared); }));
        EXPECT_FALSE(sawReport(tracker, '-', partial));
        EXPECT_FALSE(sawReport(tracker, '+', kept));

        // An engine going away withdraws what it held, before it is gone.
        seed(folder / "data", closing, Size, Size);
        ASSERT_TRUE(boss->add(closing));
        boss.reset();
        EXPECT_TRUE(sawReport(tracker, '-', closing));
    }
    fs::remove_all(folder);
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(BossPeerTest, AnswersQueriesForCompleteJobsAndReportsJobsLetGo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace of its own (the peer query port is fixed)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kembo::engine::test
