#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kembo::tracker {

/// The tracker's memory of which engines hold a complete copy of which data
/// name: per data name, entries keyed by the engine's address ("ip:port"),
/// each with the client identifier that announced it and the time it expires
/// unless announced again. Bounded per data name, per announcing host (the
/// IPv4 address of "ip:port") and in total; when a bound is reached new
/// entries are refused (known ones are still refreshed), so a flood cannot
/// push out the entries already held, and one host cannot take every place.
///
/// Every operation answers through its callback, at once or later (a store
/// elsewhere answers when its reply comes), always exactly once. Times are
/// passed in, so callers and tests decide the clock; a wall clock, because
/// several tracker processes on several machines may share one store.
///
/// Threads: an implementation says which thread may call it and on which
/// thread the callbacks run. Nothing throws except std::bad_alloc.
class AnnouncementStore
{
public:
    using Clock = std::chrono::system_clock;

    struct Limits
    {
        std::chrono::seconds timeToLive{24 * 60 * 60};
        std::size_t perName = 64;
        std::size_t perHost = 4096;
        std::size_t total = 100000;
    };

    enum class Outcome
    {
        Stored,      ///< a new entry
        Refreshed,   ///< an entry of that address was there; its identifier and expiry are renewed
        Full,        ///< refused: a bound is reached
        Removed,
        NotFound,    ///< no entry of that address, or one announced by another identifier
        Unavailable, ///< the store cannot be reached; nothing is known to have changed
    };

    using OutcomeHandler = std::function<void(Outcome)>;
    /// The addresses, oldest announcement first; nothing when the store cannot be reached.
    using HoldersHandler = std::function<void(std::optional<std::vector<std::string>>)>;
    /// The number of entries; nothing when the store cannot be reached.
    using SizeHandler = std::function<void(std::optional<std::size_t>)>;

    virtual ~AnnouncementStore() = default;

    /// `address` is "ip:port"; its ip is the host counted against the per-host bound.
    virtual void announce(const std::string& dataName, const std::string& clientId, const std::string& address,
                          Clock::time_point now, OutcomeHandler done) = 0;

    /// Removes the entry of `address` only when `clientId` announced it.
    virtual void withdraw(const std::string& dataName, const std::string& clientId, const std::string& address,
                          Clock::time_point now, OutcomeHandler done) = 0;

    virtual void holders(const std::string& dataName, Clock::time_point now, HoldersHandler done) = 0;

    virtual void size(Clock::time_point now, SizeHandler done) = 0;

    /// The host part of "ip:port".
    static std::string hostOf(const std::string& address)
    {
        return address.substr(0, address.find(':'));
    }
};

} // namespace kembo::tracker
