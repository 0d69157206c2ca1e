/*
 * Pins the tracker's command line: the defaults, each flag's effect, the refusals and how a
 * repeated --store is settled. Each test calls TrackerOptions::parse directly with the arguments
 * after the program name and reads back either the options or the error text. No server is
 * started.
 */
#include "TrackerOptions.h"

#include <gtest/gtest.h>

using kembo::tracker::TrackerOptions;

TEST(TrackerOptions, DefaultsKeepTheTrackerOnLoopback)
{
    std::string error;
    const std::optional<TrackerOptions> options = TrackerOptions::parse({}, error);
    // Fatal on purpose: the checks below dereference the optional.
    ASSERT_TRUE(options);
    EXPECT_EQ(options->bind, "127.0.0.1");
    EXPECT_EQ(options->port, 8880);
    EXPECT_EQ(options->timeToLive.count(), 86400);
    EXPECT_EQ(options->logLevel, "information");
    EXPECT_TRUE(options->trustedProxies.empty());
    // The store test that floods from one address expects this same number.
    EXPECT_EQ(options->maxPerAddress, 4096u);
    EXPECT_FALSE(options->redis);
    EXPECT_FALSE(options->reusePort);
    EXPECT_FALSE(options->help);
}

TEST(TrackerOptions, ReadsEveryFlag)
{
    std::string error;
    // --help stands in the middle to show that it does not end the parsing: the flags after it are
    // still read. --trusted-proxy is given twice because it collects values.
    const std::optional<TrackerOptions> options = TrackerOptions::parse(
        {"--bind", "0.0.0.0", "--port", "0", "--ttl", "90", "--log-level", "warning", "--trusted-proxy", "10.0.0.1",
         "--trusted-proxy", "10.0.0.2", "--max-per-name", "5", "--max-entries", "50", "--help", "--max-per-address", "7",
         "--store", "redis://127.0.0.1:6380/2", "--max-connections-per-address", "9", "--request-timeout", "3", "--reuse-port"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->bind, "0.0.0.0");
    // Zero is a valid port here, unlike for the limits and times, which refuse it. The program
    // tests use it to get a free port.
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->timeToLive.count(), 90);
    EXPECT_EQ(options->logLevel, "warning");
    EXPECT_EQ(options->trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(options->maxPerName, 5u);
    EXPECT_EQ(options->maxEntries, 50u);
    EXPECT_TRUE(options->help);
    EXPECT_EQ(options->maxPerAddress, 7u);
    ASSERT_TRUE(options->redis);
    EXPECT_EQ(options->redis->text(), "redis://127.0.0.1:6380/2");
    EXPECT_EQ(options->maxConnectionsPerAddress, 9u);
    EXPECT_EQ(options->requestTimeout.count(), 3);
    EXPECT_TRUE(options->reusePort);
}

TEST(TrackerOptions, RefusesBadCommandLines)
{
    // Covers missing, empty, out-of-range and non-numeric values, unknown flags and stray words.
    // --bind accepts only a full dotted IPv4 address, so a host name, "::1" and "1.2.3" all fail.
    // --reuse-port takes no value, which leaves its "1" as a stray word.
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
        {"--max-per-address", "0"},
        {"--max-connections-per-address", "none"},
        {"--request-timeout", "0"},
        {"--store", "redis"},
        {"--store", "http://127.0.0.1:6379"},
        {"--reuse-port", "1"},
        {"--verbose"},
        {"8880"},
    };
    for (const auto& arguments : cases)
    {
        std::string error;
        EXPECT_FALSE(TrackerOptions::parse(arguments, error)) << arguments.front();
        // A refusal must also explain itself, as main prints this text above the usage. The
        // messages use front(), so no case may be an empty list.
        EXPECT_FALSE(error.empty()) << arguments.front();
    }
}

TEST(TrackerOptions, StoreMemoryUndoesAnEarlierRedis)
{
    std::string error;
    // The last --store wins, and "memory" is expressed as having no Redis endpoint at all.
    const std::optional<TrackerOptions> options = TrackerOptions::parse({"--store", "redis://r:1", "--store", "memory"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->redis);
}
