#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::tracker {

/// One engine request as it arrives in the request target:
///   "/?" N "@" ID "@" ADDR  which engines hold data name N (query)
///   "/+" N "@" ID "@" ADDR  the engine ID holds N at ADDR (announce)
///   "/-" N "@" ID "@" ADDR  the engine ID no longer holds N (withdraw)
/// N is 32 lower-case hex digits, ".", and 1 to 4 letters or digits; ID is a
/// UUID text (8-4-4-4-12 lower-case hex digits); ADDR is a dotted IPv4 address, ":" and
/// a port from 1 to 65535. A query may name its address without a port (an
/// engine that could not learn its own address sends "127.0.0.1").
///
/// A plain value type; `parse` never throws except std::bad_alloc.
struct TrackerRequest
{
    enum class Operation
    {
        Query,
        Announce,
        Withdraw
    };

    Operation operation = Operation::Query;
    std::string dataName;
    std::string clientId;
    std::string host; ///< the IPv4 address of ADDR
    std::uint16_t port = 0; ///< 0 only for a query without a port

    /// "host:port" (or "host" without a port).
    std::string address() const;

    /// True for an IPv4 address in dotted-quad form, four decimal parts of 0 to 255.
    static bool isIPv4Address(const std::string& text);

    /// The request of a target, or nothing when it has none of the forms.
    static std::optional<TrackerRequest> parse(const std::string& target);
};

} // namespace kembo::tracker
