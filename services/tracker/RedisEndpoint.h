#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::tracker {

/// Where a Redis store is: "redis://HOST:PORT" or "redis://HOST:PORT/DB".
/// HOST is an IPv4 address or a host name of letters, digits, '.' and '-';
/// PORT 1 to 65535; DB a database number (0 when left out).
///
/// A plain value type; `parse` never throws except std::bad_alloc.
struct RedisEndpoint
{
    std::string host;
    std::uint16_t port = 6379;
    unsigned database = 0;

    /// The text it was read from, in its canonical form.
    std::string text() const;

    static std::optional<RedisEndpoint> parse(const std::string& text);
};

} // namespace kembo::tracker
