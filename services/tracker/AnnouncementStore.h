#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kembo::tracker {

/// The tracker's memory of which engines hold a complete copy of which data
/// name: per data name, entries keyed by the engine's address ("ip:port"),
/// each with the client identifier that announced it and the time it expires
/// unless announced again. Bounded per data name and in total; when a bound
/// is reached new addresses are refused (known ones are still refreshed), so
/// a flood cannot push out the entries already held.
///
/// Threads: every member may be called from any thread (one internal lock).
/// Times are passed in, so callers and tests decide the clock. Nothing throws
/// except std::bad_alloc.
class AnnouncementStore
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        std::chrono::seconds timeToLive{24 * 60 * 60};
        std::size_t perName = 64;
        std::size_t total = 100000;
    };

    enum class Outcome
    {
        Stored,    ///< a new entry
        Refreshed, ///< an entry of that address was there; its identifier and expiry are renewed
        Full,      ///< refused: a bound is reached
        Removed,
        NotFound,  ///< no entry of that address, or one announced by another identifier
    };

    explicit AnnouncementStore(Limits limits);

    Outcome announce(const std::string& dataName, const std::string& clientId, const std::string& address, Clock::time_point now);

    /// Removes the entry of `address` only when `clientId` announced it.
    Outcome withdraw(const std::string& dataName, const std::string& clientId, const std::string& address, Clock::time_point now);

    /// The addresses holding `dataName` now, oldest announcement first.
    std::vector<std::string> holders(const std::string& dataName, Clock::time_point now);

    std::size_t size(Clock::time_point now);

private:
    struct Entry
    {
        std::string clientId;
        Clock::time_point expires;
        Clock::time_point announced;
    };
    using Entries = std::map<std::string, Entry>; // by address

    /// Drops expired entries, at most once a second unless `always`.
    void expire(Clock::time_point now, bool always = false);

    const Limits _limits;
    std::mutex _mutex;
    std::map<std::string, Entries> _names;
    std::size_t _total = 0;
    Clock::time_point _lastSweep{};
};

} // namespace kembo::tracker
