/*
 * Turns the target of a request into a TrackerRequest, or into nothing at the first piece that
 * does not fit. The two-character prefix selects the operation, the rest is cut at "@" into name,
 * identifier and address, and each field must pass its own check before it is used. The helpers
 * keep no state, and accepted text is stored exactly as it arrived.
 */
#include "TrackerRequest.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kembo::tracker {

namespace {

constexpr std::size_t DigestDigits = 32;
constexpr std::size_t MaxExtension = 4;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length test has to come first, because the checks after it index as far as the dot. 32
// digits, the dot and 1 to 4 further characters give 34 to 37 in total.
bool isDataName(const std::string& text)
{
    if (text.size() < DigestDigits + 2 || text.size() > DigestDigits + 1 + MaxExtension)
        return false;
    return std::all_of(text.begin(), text.begin() + DigestDigits, isLowerHex) && text[DigestDigits] == '.'
        && std::all_of(text.begin() + DigestDigits + 1, text.end(), isAlnum);
}

bool isClientId(const std::string& text)
{
    static const std::size_t dashes[] = {8, 13, 18, 23};
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Positions 8, 13, 18 and 23 must hold a dash and every other one a hex digit, so a dash
        // in the wrong place fails as well.
        const bool dash = std::find(std::begin(dashes), std::end(dashes), i) != std::end(dashes);
        if (dash ? text[i] != '-' : !isLowerHex(text[i]))
            return false;
    }
    return true;
}

std::optional<std::uint16_t> portOf(const std::string& text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "80x" fails although from_chars reads 80 from it. A sign
    // or a leading space fails too, since from_chars skips neither for an unsigned value.
    if (text.empty() || text.size() > 5 || error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Gives one part more than there are separators, empty ones included: "a@@b" yields "a", "" and
// "b", and empty text yields one empty part. The count of fields therefore shows a missing or
// surplus separator.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::optional<TrackerRequest::Operation> operationOf(const std::string& target)
{
    if (target.rfind("/?", 0) == 0)
        return TrackerRequest::Operation::Query;
    if (target.rfind("/+", 0) == 0)
        return TrackerRequest::Operation::Announce;
    if (target.rfind("/-", 0) == 0)
        return TrackerRequest::Operation::Withdraw;
    return std::nullopt;
}

} // namespace

// Dotted-quad form only: the text goes back to other engines as it is.
bool TrackerRequest::isIPv4Address(const std::string& text)
{
    int parts = 0;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing dot yields one more, empty part and fails:
    // "1.2.3." is refused there. After the last part `start` is one past the size, which ends the
    // loop.
    while (start <= text.size())
    {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string part = text.substr(start, dot - start);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

std::string TrackerRequest::address() const
{
    return port == 0 ? host : host + ":" + std::to_string(port);
}

std::optional<TrackerRequest> TrackerRequest::parse(const std::string& target)
{
    const std::optional<Operation> operation = operationOf(target);
    if (!operation)
        return std::nullopt;
    const std::vector<std::string> fields = splitAt(target.substr(2), '@');
    if (fields.size() != 3 || !isDataName(fields[0]) || !isClientId(fields[1]))
        return std::nullopt;
    TrackerRequest request;
    request.operation = *operation;
    request.dataName = fields[0];
    request.clientId = fields[1];
    const std::size_t colon = fields[2].find(':');
    // Without a colon the position is npos and the whole field becomes the host. A second colon
    // stays in the port text and fails there.
    request.host = fields[2].substr(0, colon);
    if (!isIPv4Address(request.host))
        return std::nullopt;
    // Only a query gets through without a port, leaving `port` at 0, which address() renders as
    // the bare host.
    if (colon == std::string::npos)
        return *operation == Operation::Query ? std::optional(request) : std::nullopt;
    const std::optional<std::uint16_t> port = portOf(fields[2].substr(colon + 1));
    if (!port)
        return std::nullopt;
    request.port = *port;
    return request;
}

} // namespace kembo::tracker
