#include "TrackerOptions.h"

#include <gtest/gtest.h>

using kembo::tracker::TrackerOptions;

TEST(TrackerOptions, DefaultsKeepTheTrackerOnLoopback)
{
    std::string error;
    const std::optional<TrackerOptions> options = TrackerOptions::parse({}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->bind, "127.0.0.1");
    EXPECT_EQ(options->port, 8880);
    EXPECT_EQ(options->timeToLive.count(), 86400);
    EXPECT_EQ(options->logLevel, "information");
    EXPECT_TRUE(options->trustedProxies.empty());
    EXPECT_FALSE(options->help);
}

TEST(TrackerOptions, ReadsEveryFlag)
{
    std::string error;
    const std::optional<TrackerOptions> options = TrackerOptions::parse(
        {"--bind", "0.0.0.0", "--port", "0", "--ttl", "90", "--log-level", "warning", "--trusted-proxy", "10.0.0.1",
         "--trusted-proxy", "10.0.0.2", "--max-per-name", "5", "--max-entries", "50", "--help"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->bind, "0.0.0.0");
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->timeToLive.count(), 90);
    EXPECT_EQ(options->logLevel, "warning");
    EXPECT_EQ(options->trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(options->maxPerName, 5u);
    EXPECT_EQ(options->maxEntries, 50u);
    EXPECT_TRUE(options->help);
}

TEST(TrackerOptions, RefusesBadCommandLines)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "80x"},
        {"--bind", "localhost"},
        {"--bind", "::1"},
        {"--bind", "1.2.3"},
        {"--ttl", "0"},
        {"--ttl", "soon"},
        {"--log-level", "loud"},
        {"--trusted-proxy", "proxy.example"},
        {"--max-per-name", "0"},
        {"--max-entries", ""},
        {"--verbose"},
        {"8880"},
    };
    for (const auto& arguments : cases)
    {
        std::string error;
        EXPECT_FALSE(TrackerOptions::parse(arguments, error)) << arguments.front();
        EXPECT_FALSE(error.empty()) << arguments.front();
    }
}
