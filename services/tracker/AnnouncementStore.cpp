/*
 * Keeps, for each data name, the addresses that announced it, and forgets them when their time
 * runs out. Each public operation takes the one mutex and then lets expire() sweep before it looks
 * at the map. The sweep is skipped if the last was under a second ago, except for size(), which
 * forces it. Whatever adds or removes an entry must adjust _total with it, since the overall bound
 * is checked against that counter and not by counting.
 */
#include "AnnouncementStore.h"

#include <algorithm>

namespace kembo::tracker {

AnnouncementStore::AnnouncementStore(Limits limits)
    : _limits(limits)
{
}

AnnouncementStore::Outcome AnnouncementStore::announce(const std::string& dataName, const std::string& clientId,
                                                       const std::string& address, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Sweeping first lets expired entries give up their places before the bounds are checked.
    expire(now);
    Entries& entries = _names[dataName];
    const auto known = entries.find(address);
    if (known != entries.end())
    {
        // Comes before the bounds, so a known address is renewed even when the store is full. The
        // identifier is replaced too, and from then on only the new one can withdraw the entry.
        known->second = Entry{clientId, now + _limits.timeToLive, now};
        return Outcome::Refreshed;
    }
    if (entries.size() >= _limits.perName || _total >= _limits.total)
    {
        // The lookup above created the name if it was new; without this, refused announcements
        // would leave empty names behind.
        if (entries.empty())
            _names.erase(dataName);
        return Outcome::Full;
    }
    entries.emplace(address, Entry{clientId, now + _limits.timeToLive, now});
    ++_total;
    return Outcome::Stored;
}

AnnouncementStore::Outcome AnnouncementStore::withdraw(const std::string& dataName, const std::string& clientId,
                                                       const std::string& address, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    expire(now);
    const auto name = _names.find(dataName);
    if (name == _names.end())
        return Outcome::NotFound;
    const auto entry = name->second.find(address);
    if (entry == name->second.end() || entry->second.clientId != clientId)
        return Outcome::NotFound;
    name->second.erase(entry);
    --_total;
    if (name->second.empty())
        _names.erase(name);
    return Outcome::Removed;
}

std::vector<std::string> AnnouncementStore::holders(const std::string& dataName, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    expire(now);
    const auto name = _names.find(dataName);
    if (name == _names.end())
        return {};
    std::vector<std::pair<Clock::time_point, std::string>> byAge;
    for (const auto& [address, entry] : name->second)
    {
        // An entry whose expiry equals now already counts as gone, the same rule as in expire().
        if (entry.expires > now)
            byAge.emplace_back(entry.announced, address);
    }
    // Pairs sort by time first and by address second, so the order is fixed even for equal times.
    std::sort(byAge.begin(), byAge.end());
    std::vector<std::string> addresses;
    for (auto& [announced, address] : byAge)
        addresses.push_back(std::move(address));
    return addresses;
}

std::size_t AnnouncementStore::size(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Forced, because _total would otherwise include entries that expired since the last sweep.
    expire(now, true);
    return _total;
}

// A walk over everything, so not on every request; readers skip entries that
// expired since the last walk.
void AnnouncementStore::expire(Clock::time_point now, bool always)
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
            // erase() returns the next entry, so the loop advances here without ++; the same holds
            // for names below.
            entry = entries.erase(entry);
            --_total;
        }
        name = entries.empty() ? _names.erase(name) : std::next(name);
    }
}

} // namespace kembo::tracker
