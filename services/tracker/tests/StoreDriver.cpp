/*
 * Turns the callback interface of a store into plain calls for the tests. Each call hands the
 * store a callback that fills local variables, then runs the event loop through runUntil() until
 * the answer has arrived or time is up. The loop belongs to the driver and is shared with the
 * Redis store.
 */
#include "StoreDriver.h"

#include "MemoryStore.h"
#include "RedisStore.h"

#include <Poco/Logger.h>

#include <event2/event.h>

#include <chrono>

namespace kembo::tracker::test {

// The loop is declared before the store, so it already exists when the Redis store receives it.
StoreDriver::StoreDriver(AnnouncementStore::Limits limits, const std::optional<RedisEndpoint>& redis)
    : _loop(event_base_new())
{
    if (redis)
        _store = std::make_unique<RedisStore>(_loop, *redis, limits, Poco::Logger::get("Tracker"));
    else
        _store = std::make_unique<MemoryStore>(limits);
}

StoreDriver::~StoreDriver()
{
    // The Redis store was built on the loop, so it must be gone before the loop is freed.
    _store.reset();
    event_base_free(_loop);
}

bool StoreDriver::runUntil(const std::function<bool()>& finished)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the first pass, so an answer given during the call itself
    // never enters the loop.
    while (!finished())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        event_base_loop(_loop, EVLOOP_ONCE);
    }
    return true;
}

StoreDriver::Outcome StoreDriver::announce(const std::string& dataName, const std::string& clientId, const std::string& address, Time now)
{
    std::optional<Outcome> result;
    _store->announce(dataName, clientId, address, now, [&result](Outcome outcome) { result = outcome; });
    runUntil([&result] { return result.has_value(); });
    return result.value_or(Outcome::Unavailable);
}

StoreDriver::Outcome StoreDriver::withdraw(const std::string& dataName, const std::string& clientId, const std::string& address, Time now)
{
    std::optional<Outcome> result;
    _store->withdraw(dataName, clientId, address, now, [&result](Outcome outcome) { result = outcome; });
    runUntil([&result] { return result.has_value(); });
    return result.value_or(Outcome::Unavailable);
}

std::string StoreDriver::holders(const std::string& dataName, Time now)
{
    bool answered = false;
    // Stays as it is both when no answer comes and when the store answers with nothing. An empty
    // list clears it, so "no holders" reads as "".
    std::string text = "unavailable";
    _store->holders(dataName, now, [&](std::optional<std::vector<std::string>> holders) {
        answered = true;
        if (!holders)
            return;
        text.clear();
        for (const std::string& address : *holders)
            text += address + " ";
    });
    runUntil([&answered] { return answered; });
    return text;
}

std::optional<std::size_t> StoreDriver::size(Time now)
{
    // A separate flag is needed because an empty optional is itself a possible answer.
    bool answered = false;
    std::optional<std::size_t> result;
    _store->size(now, [&](std::optional<std::size_t> size) {
        answered = true;
        result = size;
    });
    runUntil([&answered] { return answered; });
    return result;
}

} // namespace kembo::tracker::test
