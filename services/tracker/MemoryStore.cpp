/*
 * Keeps the announcements in a map from name to addresses, beside a count per host and a total
 * that must change with it. The calls that take a handler run the private overload of the same
 * name, which does the work under the lock and returns a value. Operations first give the sweep a
 * chance to drop what has expired by the caller's time.
 */
#include "MemoryStore.h"

#include <algorithm>

namespace kembo::tracker {

MemoryStore::MemoryStore(Limits limits)
    : _limits(limits)
{
}

void MemoryStore::announce(const std::string& dataName, const std::string& clientId, const std::string& address,
                           Clock::time_point now, OutcomeHandler done)
{
    // The overload has released the lock by the time it returns, so the handler may call the store
    // again without deadlocking on the non-recursive mutex.
    done(announce(dataName, clientId, address, now));
}

void MemoryStore::withdraw(const std::string& dataName, const std::string& clientId, const std::string& address,
                           Clock::time_point now, OutcomeHandler done)
{
    done(withdraw(dataName, clientId, address, now));
}

void MemoryStore::holders(const std::string& dataName, Clock::time_point now, HoldersHandler done)
{
    done(holders(dataName, now));
}

void MemoryStore::size(Clock::time_point now, SizeHandler done)
{
    std::size_t total = 0;
    {
        // The inner block ends the lock before `done` runs. The sweep is forced so that entries
        // expired within the last second are not counted.
        std::lock_guard<std::mutex> lock(_mutex);
        expire(now, true);
        total = _total;
    }
    done(total);
}

MemoryStore::Outcome MemoryStore::announce(const std::string& dataName, const std::string& clientId,
                                           const std::string& address, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    expire(now);
    Entries& entries = _names[dataName];
    const auto known = entries.find(address);
    // A known address adds no entry, so it is renewed even when the limits are reached, and the
    // counts stay as they are. The new client identifier replaces the old one.
    if (known != entries.end())
    {
        known->second = Entry{clientId, now + _limits.timeToLive, now};
        return Outcome::Refreshed;
    }
    std::size_t& ofHost = _perHost[hostOf(address)];
    if (entries.size() >= _limits.perName || ofHost >= _limits.perHost || _total >= _limits.total)
    {
        // Both lookups with [] may have created an empty record; a refusal takes them back, so
        // neither map grows from refused names or hosts.
        if (entries.empty())
            _names.erase(dataName);
        if (ofHost == 0)
            _perHost.erase(hostOf(address));
        return Outcome::Full;
    }
    entries.emplace(address, Entry{clientId, now + _limits.timeToLive, now});
    ++ofHost;
    ++_total;
    return Outcome::Stored;
}

MemoryStore::Outcome MemoryStore::withdraw(const std::string& dataName, const std::string& clientId,
                                           const std::string& address, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    expire(now);
    const auto name = _names.find(dataName);
    if (name == _names.end())
        return Outcome::NotFound;
    const auto entry = name->second.find(address);
    // A wrong client identifier is answered like a missing entry, so one client cannot withdraw
    // another's announcement.
    if (entry == name->second.end() || entry->second.clientId != clientId)
        return Outcome::NotFound;
    name->second.erase(entry);
    forget(address);
    if (name->second.empty())
        _names.erase(name);
    return Outcome::Removed;
}

std::vector<std::string> MemoryStore::holders(const std::string& dataName, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    expire(now);
    const auto name = _names.find(dataName);
    if (name == _names.end())
        return {};
    std::vector<std::pair<Clock::time_point, std::string>> byAge;
    for (const auto& [address, entry] : name->second)
    {
        // An entry is gone at the very moment it expires: announced at second 100 with 60 to live,
        // it is listed at 159 but not at 160.
        if (entry.expires > now)
            byAge.emplace_back(entry.announced, address);
    }
    // Oldest announcement first; equal times fall back to address order, since pairs compare their
    // second member then.
    std::sort(byAge.begin(), byAge.end());
    std::vector<std::string> addresses;
    for (auto& [announced, address] : byAge)
        addresses.push_back(std::move(address));
    return addresses;
}

// A walk over everything, so not on every request; readers skip entries that
// expired since the last walk.
void MemoryStore::expire(Clock::time_point now, bool always)
{
    if (!always && now - _lastSweep < std::chrono::seconds(1))
        return;
    _lastSweep = now;
    for (auto name = _names.begin(); name != _names.end();)
    {
        Entries& entries = name->second;
        for (auto entry = entries.begin(); entry != entries.end();)
        {
            if (entry->second.expires > now)
            {
                ++entry;
                continue;
            }
            // Must come before the erase, which destroys the key passed here.
            forget(entry->first);
            entry = entries.erase(entry);
        }
        name = entries.empty() ? _names.erase(name) : std::next(name);
    }
}

// Counts one entry of `address` less, in total and for its host.
void MemoryStore::forget(const std::string& address)
{
    // The caller holds the lock and calls this once per entry removed. A host leaves the map when
    // its count reaches zero.
    --_total;
    const auto host = _perHost.find(hostOf(address));
    if (host != _perHost.end() && --host->second == 0)
        _perHost.erase(host);
}

} // namespace kembo::tracker
