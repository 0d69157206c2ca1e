#pragma once

#include "AnnouncementStore.h"
#include "RedisEndpoint.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct event;
struct event_base;
struct redisAsyncContext;
struct redisReply;

namespace Poco {
class Logger;
}

namespace kembo::tracker {

/// The announcements in a Redis server that several tracker processes share.
/// Per data name a sorted set of addresses scored by expiry time (the
/// caller's clock, in milliseconds) with a hash of their client identifiers;
/// per host and for all entries a sorted set of "name address" scored alike.
/// Each operation is one script, so it is atomic across processes; expired
/// members are trimmed by the operations that read their set.
///
/// Talks to Redis over one connection driven by the event loop `loop`:
/// answers come in the loop's callbacks. While Redis cannot be reached every
/// operation answers Unavailable at once; the store tries to connect again
/// twice a second, and logs the loss and the return once each. A command
/// without a reply for two seconds counts as a loss.
///
/// Threads: construct, call and destroy on the loop's thread (or before the
/// loop runs and after it stopped). The destructor answers what is still
/// pending with Unavailable and never throws.
class RedisStore : public AnnouncementStore
{
public:
    RedisStore(event_base* loop, RedisEndpoint endpoint, Limits limits, Poco::Logger& logger);
    ~RedisStore() override;

    RedisStore(const RedisStore&) = delete;
    RedisStore& operator=(const RedisStore&) = delete;

    void announce(const std::string& dataName, const std::string& clientId, const std::string& address,
                  Clock::time_point now, OutcomeHandler done) override;
    void withdraw(const std::string& dataName, const std::string& clientId, const std::string& address,
                  Clock::time_point now, OutcomeHandler done) override;
    void holders(const std::string& dataName, Clock::time_point now, HoldersHandler done) override;
    void size(Clock::time_point now, SizeHandler done) override;

private:
    struct Script;
    struct Pending;
    using ReplyHandler = std::function<void(const redisReply*)>;

    /// Runs `script` with its keys and arguments; `done` gets the reply, or
    /// null when Redis could not be asked or did not answer.
    void run(const Script& script, std::vector<std::string> arguments, ReplyHandler done);
    bool send(Pending* pending, const std::string& command);
    void connect();
    void lost(const std::string& reason);
    void watch();

    static void onConnect(const redisAsyncContext* context, int status);
    static void onDisconnect(const redisAsyncContext* context, int status);
    static void onReply(redisAsyncContext* context, void* reply, void* data);
    static void onTimer(int, short, void* self);

    event_base* const _loop;
    const RedisEndpoint _endpoint;
    const Limits _limits;
    Poco::Logger& _logger;
    redisAsyncContext* _context = nullptr;
    event* _timer = nullptr;
    bool _reachable = true;  ///< false from a reported loss until the next connection
    bool _closing = false;
    std::size_t _pending = 0;
    std::chrono::steady_clock::time_point _lastProgress;
};

} // namespace kembo::tracker
