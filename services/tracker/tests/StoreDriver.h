#pragma once

#include "AnnouncementStore.h"
#include "RedisEndpoint.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct event_base;

namespace kembo::tracker::test {

/// One store of either kind with its own event loop, called as if it
/// answered at once: each call runs the loop until the answer is in (ten
/// seconds at most, then the test fails with Unavailable or nothing).
///
/// One thread at a time.
class StoreDriver
{
public:
    /// The in-memory store without `redis`, else a Redis store there.
    StoreDriver(AnnouncementStore::Limits limits, const std::optional<RedisEndpoint>& redis);
    ~StoreDriver();

    StoreDriver(const StoreDriver&) = delete;
    StoreDriver& operator=(const StoreDriver&) = delete;

    using Outcome = AnnouncementStore::Outcome;
    using Time = AnnouncementStore::Clock::time_point;

    Outcome announce(const std::string& dataName, const std::string& clientId, const std::string& address, Time now);
    Outcome withdraw(const std::string& dataName, const std::string& clientId, const std::string& address, Time now);

    /// "addr addr " in the store's order, or "unavailable".
    std::string holders(const std::string& dataName, Time now);

    std::optional<std::size_t> size(Time now);

    AnnouncementStore& store()
    {
        return *_store;
    }

    /// Runs the loop until `finished` holds (ten seconds at most); false when it did not.
    bool runUntil(const std::function<bool()>& finished);

private:
    event_base* _loop;
    std::unique_ptr<AnnouncementStore> _store;
};

} // namespace kembo::tracker::test
