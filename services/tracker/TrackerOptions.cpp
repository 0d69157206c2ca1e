/*
 * Reads the command line from left to right into a TrackerOptions and stops at the first wrong
 * argument, with the reason in `error`. Flags without a value are set in the loop; for the others
 * `takesValue` recognises the flag and `apply` checks and stores its value. A repeated flag
 * replaces its earlier value, except for --trusted-proxy, which adds to a list.
 */
#include "TrackerOptions.h"

#include "TrackerRequest.h"

#include <Poco/Logger.h>

#include <charconv>
#include <limits>

namespace kembo::tracker {

namespace {

// Accepts nothing but a complete number in range: "80x", "-1" and an empty text are refused, and
// digits that overflow 64 bits count as an error instead of wrapping.
std::optional<std::uint64_t> numberOf(const std::string& text, std::uint64_t minimum, std::uint64_t maximum)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

bool isLevel(const std::string& text)
{
    // parseLevel reports an unknown level by throwing, so the exception is the answer here.
    try
    {
        Poco::Logger::parseLevel(text);
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

// Applies one flag with its value; false with `error` set when either is wrong.
bool apply(TrackerOptions& options, const std::string& flag, const std::string& value, std::string& error)
{
    // 4294967295, which leaves room for later arithmetic: the longest --ttl, doubled and in
    // milliseconds as the Redis store needs it, is about 8.6e12 and fits easily into 64 bits.
    constexpr std::uint64_t Unbounded = std::numeric_limits<std::uint32_t>::max();
    // Each branch tests flag and value together, so a bad value falls through to the error at the
    // end. The optionals are dereferenced only after the same call succeeded in the condition. For
    // --store the last one wins: "memory" drops a Redis endpoint given earlier.
    if (flag == "--bind" && TrackerRequest::isIPv4Address(value))
        options.bind = value;
    else if (flag == "--port" && numberOf(value, 0, 65535))
        options.port = static_cast<std::uint16_t>(*numberOf(value, 0, 65535));
    else if (flag == "--ttl" && numberOf(value, 1, Unbounded))
        options.timeToLive = std::chrono::seconds(*numberOf(value, 1, Unbounded));
    else if (flag == "--log-level" && isLevel(value))
        options.logLevel = value;
    else if (flag == "--trusted-proxy" && TrackerRequest::isIPv4Address(value))
        options.trustedProxies.push_back(value);
    else if (flag == "--max-per-name" && numberOf(value, 1, Unbounded))
        options.maxPerName = *numberOf(value, 1, Unbounded);
    else if (flag == "--max-entries" && numberOf(value, 1, Unbounded))
        options.maxEntries = *numberOf(value, 1, Unbounded);
    else if (flag == "--max-per-address" && numberOf(value, 1, Unbounded))
        options.maxPerAddress = *numberOf(value, 1, Unbounded);
    else if (flag == "--max-connections-per-address" && numberOf(value, 1, Unbounded))
        options.maxConnectionsPerAddress = *numberOf(value, 1, Unbounded);
    else if (flag == "--request-timeout" && numberOf(value, 1, 3600))
        options.requestTimeout = std::chrono::seconds(*numberOf(value, 1, 3600));
    else if (flag == "--store" && value == "memory")
        options.redis.reset();
    else if (flag == "--store" && RedisEndpoint::parse(value))
        options.redis = RedisEndpoint::parse(value);
    else
    {
        error = "bad value for " + flag + ": '" + value + "'";
        return false;
    }
    return true;
}

bool takesValue(const std::string& flag)
{
    // Keep in step with `apply`: a flag listed only here is refused with every value, and one
    // handled only there is reported as unknown.
    static const char* const flags[] = {"--bind", "--port", "--ttl", "--log-level", "--trusted-proxy", "--max-per-name", "--max-entries",
                                        "--max-per-address", "--max-connections-per-address", "--request-timeout", "--store"};
    for (const char* known : flags)
    {
        if (flag == known)
            return true;
    }
    return false;
}

} // namespace

std::optional<TrackerOptions> TrackerOptions::parse(const std::vector<std::string>& arguments, std::string& error)
{
    TrackerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& flag = arguments[i];
        // Checked first because these two use up no further argument. --help does not end the
        // loop, so a wrong argument after it still fails.
        if (flag == "--help" || flag == "--reuse-port")
        {
            (flag == "--help" ? options.help : options.reusePort) = true;
            continue;
        }
        if (!takesValue(flag))
        {
            error = "unknown option '" + flag + "'";
            return std::nullopt;
        }
        // Guarantees that the ++i below stays within the arguments.
        if (i + 1 == arguments.size())
        {
            error = flag + " needs a value";
            return std::nullopt;
        }
        // Steps over the value, whatever it looks like: "--bind --port" is a bad value for --bind.
        // With "--port 7000 --help", i goes from 0 to 1 here and the loop continues at 2.
        if (!apply(options, flag, arguments[++i], error))
            return std::nullopt;
    }
    return options;
}

const char* TrackerOptions::usage()
{
    // A string literal, so the pointer stays valid for the whole run and the caller frees nothing.
    return "usage: kembo-tracker [--bind IPV4] [--port N] [--ttl SECONDS] [--log-level LEVEL]\n"
           "                     [--trusted-proxy IPV4]... [--max-per-name N] [--max-entries N]\n"
           "                     [--max-per-address N] [--store memory|redis://HOST:PORT[/DB]]\n"
           "                     [--max-connections-per-address N] [--request-timeout SECONDS] [--reuse-port]\n";
}

} // namespace kembo::tracker
