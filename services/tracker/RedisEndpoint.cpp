/*
 * Turns the text of a Redis location into host, port and database, and back. Parsing is all or
 * nothing: one wrong part gives an empty result.
 */
#include "RedisEndpoint.h"

#include <algorithm>
#include <charconv>

namespace kembo::tracker {

namespace {

constexpr std::size_t MaxHostLength = 253;
constexpr unsigned MaxDatabase = 1u << 20;

// The whole text must be digits in range: "6379x", "-1" and an empty text are refused, and so is a
// number too large for the type.
std::optional<unsigned> numberOf(const std::string& text, unsigned minimum, unsigned maximum)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

bool isHostName(const std::string& text)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    };
    return !text.empty() && text.size() <= MaxHostLength && text.front() != '-' && std::all_of(text.begin(), text.end(), allowed);
}

} // namespace

std::string RedisEndpoint::text() const
{
    return "redis://" + host + ":" + std::to_string(port) + "/" + std::to_string(database);
}

std::optional<RedisEndpoint> RedisEndpoint::parse(const std::string& text)
{
    const std::string scheme = "redis://";
    if (text.rfind(scheme, 0) != 0)
        return std::nullopt;
    const std::string rest = text.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos and this takes everything. For "db:7000/2" the slash is
    // at 7, leaving "db:7000", whose colon at 2 splits host from port.
    const std::string hostAndPort = rest.substr(0, slash);
    const std::size_t colon = hostAndPort.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    RedisEndpoint endpoint;
    endpoint.host = hostAndPort.substr(0, colon);
    const std::optional<unsigned> port = numberOf(hostAndPort.substr(colon + 1), 1, 65535);
    if (!isHostName(endpoint.host) || !port)
        return std::nullopt;
    endpoint.port = static_cast<std::uint16_t>(*port);
    if (slash == std::string::npos)
        return endpoint;
    // A slash with nothing behind it is refused, as an empty text is no number.
    const std::optional<unsigned> database = numberOf(rest.substr(slash + 1), 0, MaxDatabase);
    if (!database)
        return std::nullopt;
    endpoint.database = *database;
    return endpoint;
}

} // namespace kembo::tracker
