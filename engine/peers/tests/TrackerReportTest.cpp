#include "LogRecorder.h"
#include "PeerFixture.h"

#include "jobs/JobNotification.h"

#include <Poco/AutoPtr.h>

#include <gtest/gtest.h>

namespace kembo::engine::test {
namespace {

using TrackerReportTest = PeerFixture;

// The reports only go into the queue; the monitor sends them later.
TEST_F(TrackerReportTest, ReportsArePostedAsKindOneWithTheTrackerAddress)
{
    auto peers = makePeers();
    peers->reportComplete();
    peers->reportRemoved();
    const std::string tail = std::string(Name) + "@" + clientId + "@" + localAddress;
    for (const std::string& expected : {"http://" + tracker.endpoint() + "/+" + tail,
                                       "http://" + tracker.endpoint() + "/-" + tail})
    {
        Poco::AutoPtr<Poco::Notification> notification(JobNotification::queue().dequeueNotification());
        auto* report = dynamic_cast<JobNotification*>(notification.get());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->kind(), JobNotification::TrackerReport);
        EXPECT_EQ(report->text(), expected);
    }
    EXPECT_TRUE(tracker.targets().empty());
}

TEST_F(TrackerReportTest, ReportsArePostedEvenWithPeerExchangeOff)
{
    EngineSettings::instance().p2p = false;
    makePeers()->reportComplete();
    EXPECT_EQ(JobNotification::queue().size(), 1);
}

TEST_F(TrackerReportTest, SendReportGetsTheAddressAndGivesTheBody)
{
    tracker.setBody("OK\n");
    const std::string tail = std::string(Name) + "@" + clientId + "@" + localAddress;
    EXPECT_EQ(Peers::sendReport(Peers::trackerUrl('+', Name, EngineSettings::instance()), EngineSettings::instance()), "OK\n");
    EXPECT_EQ(Peers::sendReport(Peers::trackerUrl('-', Name, EngineSettings::instance()), EngineSettings::instance()), "OK\n");
    EXPECT_EQ(tracker.targets(), (std::vector<std::string>{"/+" + tail, "/-" + tail}));
}

TEST_F(TrackerReportTest, SendReportSendsNothingWithPeerExchangeOff)
{
    LogRecorder log({"Peers", "Peers.reportRemove"});
    EngineSettings::instance().p2p = false;
    EXPECT_EQ(Peers::sendReport(Peers::trackerUrl('+', Name, EngineSettings::instance()), EngineSettings::instance()), "");
    EXPECT_TRUE(tracker.targets().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TrackerReportTest, AFailedReportIsLoggedAndNotRepeated)
{
    LogRecorder log({"Peers.reportRemove"});
    const std::string url = "http://" + closedEndpoint() + "/-" + Name + "@" + clientId + "@" + localAddress;
    EXPECT_EQ(Peers::sendReport(url, EngineSettings::instance()), "");
    EXPECT_EQ(log.count("Peers.reportRemove", Poco::Message::PRIO_ERROR, ""), 1);
    EXPECT_EQ(JobNotification::queue().size(), 0);
}

} // namespace
} // namespace kembo::engine::test
