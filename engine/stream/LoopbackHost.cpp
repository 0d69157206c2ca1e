#include "stream/LoopbackHost.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <array>

namespace kembo::engine {

namespace {

constexpr std::uint16_t DefaultPort = 80;
constexpr std::array<const char*, 3> LoopbackNames = {"127.0.0.1", "[::1]", "localhost"};

// Splits "name[:port]"; false when the port is no decimal 16-bit number.
bool split(const std::string& header, std::string& name, std::uint16_t& port)
{
    // An IPv6 literal holds colons of its own: the port follows its ']'.
    const std::size_t bracket = header.rfind(']');
    const std::size_t colon = header.rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
    {
        name = header;
        port = DefaultPort;
        return true;
    }
    name = header.substr(0, colon);
    const std::string digits = header.substr(colon + 1);
    unsigned value = 0;
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        !Poco::NumberParser::tryParseUnsigned(digits, value) || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool LoopbackHost::isNamedBy(const std::string& hostHeader, std::uint16_t port)
{
    std::string name;
    std::uint16_t named = 0;
    if (!split(hostHeader, name, named) || named != port)
        return false;
    for (const char* loopback : LoopbackNames)
    {
        if (Poco::icompare(name, std::string(loopback)) == 0)
            return true;
    }
    return false;
}

} // namespace kembo::engine
