#pragma once

#include "AnnouncementStore.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kembo::tracker {

/// The announcements in this process's memory: needs nothing, and is lost
/// when the process ends. Every operation answers at once, on the calling
/// thread, before it returns.
///
/// Threads: every member may be called from any thread (one internal lock,
/// released before a callback runs).
class MemoryStore : public AnnouncementStore
{
public:
    explicit MemoryStore(Limits limits);

    void announce(const std::string& dataName, const std::string& clientId, const std::string& address,
                  Clock::time_point now, OutcomeHandler done) override;
    void withdraw(const std::string& dataName, const std::string& clientId, const std::string& address,
                  Clock::time_point now, OutcomeHandler done) override;
    void holders(const std::string& dataName, Clock::time_point now, HoldersHandler done) override;
    void size(Clock::time_point now, SizeHandler done) override;

private:
    struct Entry
    {
        std::string clientId;
        Clock::time_point expires;
        Clock::time_point announced;
    };
    using Entries = std::map<std::string, Entry>; // by address

    Outcome announce(const std::string& dataName, const std::string& clientId, const std::string& address, Clock::time_point now);
    Outcome withdraw(const std::string& dataName, const std::string& clientId, const std::string& address, Clock::time_point now);
    std::vector<std::string> holders(const std::string& dataName, Clock::time_point now);

    /// Drops expired entries, at most once a second unless `always`.
    void expire(Clock::time_point now, bool always = false);
    void forget(const std::string& address);

    const Limits _limits;
    std::mutex _mutex;
    std::map<std::string, Entries> _names;
    std::unordered_map<std::string, std::size_t> _perHost;
    std::size_t _total = 0;
    Clock::time_point _lastSweep{};
};

} // namespace kembo::tracker
