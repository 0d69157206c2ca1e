#include "PortalFixture.h"

#include <support/InFlightClients.h>

#include <chrono>

namespace kembo::portal::test {
namespace {

using namespace std::chrono_literals;

using ShutdownTest = PortalFixture;

} // namespace

// Handlers busy with the database and the code page, and slow clients halfway
// through a request head, while the portal is stopped and destroyed: the
// destructor must not free what a running handler still reads (the sanitized
// build reports it), and must not wait for the slow clients either. Several
// rounds, since a handler is not at every moment inside the portal's code.
TEST_F(ShutdownTest, StoppingWaitsOutRunningRequestsAndCutsSlowClients)
{
	const std::string target = "/video/search.asp?keyword=" + formEncode("电影") + "&page=1";
	for (int round = 0; round < 8; ++round)
	{
		if (round > 0) startServer();
		kembo::test::InFlightClients clients(server().port(), 4, "GET /friend/list.asp?adderid=10001 HTTP/1.1\r\nHo", 8, target);
		ASSERT_TRUE(clients.busyWithin(30s)) << "the busy clients were not answered, round " << round;
		destroyServer();
		EXPECT_EQ(clients.slowClosedWithin(2s), 4) << "a slow client was left connected, round " << round;
		EXPECT_TRUE(clients.refused()) << "the stopped portal still accepts connections, round " << round;
	}
}

} // namespace kembo::portal::test
