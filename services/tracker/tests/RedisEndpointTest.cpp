/*
 * Checks which Redis addresses are accepted by parsing each one and comparing its text() with a
 * table, where "-" stands for a refusal.
 */
#include "RedisEndpoint.h"

#include <gtest/gtest.h>

using kembo::tracker::RedisEndpoint;

TEST(RedisEndpoint, ReadsHostPortAndDatabaseAndRefusesTheRest)
{
    // A missing database is written back as 0, but a slash with nothing after it is refused. Ports
    // are tried at both edges: 1 passes, 0 and 65536 do not.
    const std::pair<std::string, std::string> cases[] = {
        {"redis://127.0.0.1:6379", "redis://127.0.0.1:6379/0"},
        {"redis://127.0.0.1:6380/3", "redis://127.0.0.1:6380/3"},
        {"redis://store-1.example.org:1", "redis://store-1.example.org:1/0"},
        {"redis://127.0.0.1", "-"},
        {"redis://127.0.0.1:", "-"},
        {"redis://127.0.0.1:0", "-"},
        {"redis://127.0.0.1:65536", "-"},
        {"redis://127.0.0.1:6379/", "-"},
        {"redis://127.0.0.1:6379/x", "-"},
        {"redis://:6379", "-"},
        {"redis://-x:6379", "-"},
        {"redis://a b:6379", "-"},
        {"redis://user@host:6379", "-"},
        {"rediss://127.0.0.1:6379", "-"},
        {"127.0.0.1:6379", "-"},
        {"", "-"},
    };
    for (const auto& [text, expected] : cases)
    {
        const std::optional<RedisEndpoint> endpoint = RedisEndpoint::parse(text);
        EXPECT_EQ(endpoint ? endpoint->text() : "-", expected) << text;
    }
}
