#include "LogRecorder.h"

#include "peers/LocalAddress.h"

#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

namespace kembo::engine::test {
namespace {

TEST(LocalAddressTest, IsTheAddressOfTheConnectionToTheTrackerWithTheStreamPort)
{
    LogRecorder log({"getLocalAddress"});
    Poco::Net::ServerSocket tracker(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string value = LocalAddress::compute(tracker.address().toString(), 8123);
    EXPECT_EQ(value, "127.0.0.1:8123");
    EXPECT_EQ(log.count("getLocalAddress", Poco::Message::PRIO_INFORMATION, "127.0.0.1:8123"), 1);
}

TEST(LocalAddressTest, WithoutATrackerItIsTheLoopbackAddressWithoutAPort)
{
    Poco::Net::ServerSocket closed(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string endpoint = closed.address().toString();
    closed.close();
    for (const std::string& tracker : {endpoint, std::string("not an endpoint"), std::string()})
    {
        SCOPED_TRACE(tracker);
        LogRecorder log({"getLocalAddress"});
        EXPECT_EQ(LocalAddress::compute(tracker, 8123), "127.0.0.1");
        EXPECT_EQ(log.count("getLocalAddress", Poco::Message::PRIO_ERROR, ""), 1);
    }
}

} // namespace
} // namespace kembo::engine::test
