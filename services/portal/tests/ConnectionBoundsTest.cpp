#include "PortalFixture.h"

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <vector>

namespace kembo::portal::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ConnectionBoundsTest: public PortalFixture
{
protected:
	Poco::Net::StreamSocket silentFrom(const std::string& source)
	{
		Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
		socket.impl()->bind(Poco::Net::SocketAddress(source, 0), false);
		socket.connect(Poco::Net::SocketAddress("127.0.0.1", server().port()));
		return socket;
	}
};

} // namespace

TEST_F(ConnectionBoundsTest, SilentConnectionsOfOtherAddressesLeaveTheLocalClientServed)
{
	// More than the workers and the queue together, from a few addresses.
	std::vector<Poco::Net::StreamSocket> silent;
	for (int i = 0; i < 96; ++i) silent.push_back(silentFrom("127.0.0." + std::to_string(2 + i / 24)));
	const auto start = Clock::now();
	const Answer answer = get("friend/list.asp?adderid=10001");
	EXPECT_EQ(answer.status, 200);
	EXPECT_LT(Clock::now() - start, 1s);
}

} // namespace kembo::portal::test
