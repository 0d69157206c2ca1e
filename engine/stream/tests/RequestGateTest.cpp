#include "stream/RequestGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kembo::engine::RequestGate;

TEST(RequestGate, CloseWakesWaitersAndWaitsForEveryAdmittedRequest)
{
    RequestGate gate;
    ASSERT_TRUE(gate.enter());
    std::atomic<bool> left{false};
    std::thread request([&] {
        // A waiting response: pauses until the gate closes.
        while (gate.pause(60000))
        {
        }
        left = true;
        gate.leave();
    });
    gate.close();
    // close returned, so the waiter was woken and has left.
    EXPECT_TRUE(left);
    EXPECT_TRUE(gate.isClosed());
    EXPECT_FALSE(gate.enter());
    EXPECT_FALSE(gate.pause(0));
    request.join();
}

TEST(RequestGate, PauseReportsAnOpenGate)
{
    RequestGate gate;
    EXPECT_TRUE(gate.pause(1));
    EXPECT_FALSE(gate.isClosed());
    gate.close();
    EXPECT_FALSE(gate.pause(1));
}
