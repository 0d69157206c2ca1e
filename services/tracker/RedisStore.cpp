/*
 * Turns each operation into one Lua script call over an asynchronous Redis connection. `run` packs
 * keys, arguments and handler into a Pending, `send` queues it with hiredis, and `onReply` later
 * passes the answer to the handler, which translates it for the caller. `_context` is null while
 * there is no connection, and `run` then answers at once. A repeating timer connects again or
 * gives up a connection that has gone silent.
 */
#include "RedisStore.h"

#include <Poco/DigestEngine.h>
#include <Poco/Logger.h>
#include <Poco/SHA1Engine.h>

#include <event2/event.h>
#include <hiredis/adapters/libevent.h>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <memory>

namespace kembo::tracker {

namespace {

using std::chrono::milliseconds;

const std::string KeyPrefix = "kembo-tracker:";
// The timer also checks the reply deadline, so a silent server is noticed roughly 2000 to 2500 ms
// after the last progress.
constexpr milliseconds RetryPeriod{500};
constexpr milliseconds ReplyDeadline{2000};

// Drops the expired members of a name's set (KEYS[1]) and their identifiers
// (KEYS[2]); ARGV[3] is now.
const std::string TrimName = R"lua(
local function trimName()
  local gone = redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', ARGV[3])
  if #gone > 0 then
    redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[3])
    redis.call('HDEL', KEYS[2], unpack(gone))
  end
end
)lua";

// KEYS: name set, identifiers, host set, all; ARGV: address, identifier, now,
// expiry, per name, per host, total, "name address", key lifetime.
const std::string AnnounceText = TrimName + R"lua(
trimName()
redis.call('ZREMRANGEBYSCORE', KEYS[3], '-inf', ARGV[3])
redis.call('ZREMRANGEBYSCORE', KEYS[4], '-inf', ARGV[3])
local known = redis.call('ZSCORE', KEYS[1], ARGV[1])
if not known and (redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[5])
    or redis.call('ZCARD', KEYS[3]) >= tonumber(ARGV[6])
    or redis.call('ZCARD', KEYS[4]) >= tonumber(ARGV[7])) then
  return 'full'
end
redis.call('ZADD', KEYS[1], ARGV[4], ARGV[1])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[2])
redis.call('ZADD', KEYS[3], ARGV[4], ARGV[8])
redis.call('ZADD', KEYS[4], ARGV[4], ARGV[8])
for i = 1, 3 do redis.call('PEXPIRE', KEYS[i], ARGV[9]) end
if known then return 'refreshed' end
return 'stored'
)lua";

// KEYS as for announcing; ARGV: address, identifier, now, "name address".
const std::string WithdrawText = TrimName + R"lua(
trimName()
if redis.call('HGET', KEYS[2], ARGV[1]) ~= ARGV[2] then return 'notfound' end
redis.call('ZREM', KEYS[1], ARGV[1])
redis.call('HDEL', KEYS[2], ARGV[1])
redis.call('ZREM', KEYS[3], ARGV[4])
redis.call('ZREM', KEYS[4], ARGV[4])
return 'removed'
)lua";

// KEYS: name set, identifiers; ARGV: -, -, now. Equal expiry times come in
// address order, as the in-memory store sorts them.
const std::string HoldersText = TrimName + R"lua(
trimName()
return redis.call('ZRANGE', KEYS[1], 0, -1)
)lua";

// KEYS: all; ARGV: now.
const std::string SizeText = R"lua(
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1])
return redis.call('ZCARD', KEYS[1])
)lua";

// Expiry scores and the scripts' now both pass through here, so they are cut to milliseconds
// alike. The scripts trim up to and including now, so an entry expiring in this very millisecond
// is gone.
std::string millisecondsOf(AnnouncementStore::Clock::time_point when)
{
    return std::to_string(std::chrono::duration_cast<milliseconds>(when.time_since_epoch()).count());
}

// Null and replies of other types become an empty text, which matches no outcome word and so ends
// as Unavailable.
std::string textOf(const redisReply* reply)
{
    if (reply == nullptr || (reply->type != REDIS_REPLY_STRING && reply->type != REDIS_REPLY_STATUS))
        return {};
    return std::string(reply->str, reply->len);
}

std::string nameKey(const std::string& dataName)
{
    return KeyPrefix + "name:" + dataName;
}

std::string identifiersKey(const std::string& dataName)
{
    return KeyPrefix + "ids:" + dataName;
}

// Addresses for which hostOf gives the same result share one set, and its size is what the script
// holds against the limit per host.
std::string hostKey(const std::string& address)
{
    return KeyPrefix + "host:" + AnnouncementStore::hostOf(address);
}

// Has to stay below KeyPrefix: strings at namespace scope are initialised in the order they are
// defined.
const std::string AllKey = KeyPrefix + "all";

} // namespace

// A script text with the SHA-1 digest by which EVALSHA names it, worked out once. `keys` tells how
// many of the leading arguments are Redis keys.
struct RedisStore::Script
{
    std::string text;
    std::string digest;
    int keys;

    Script(std::string source, int keyCount)
        : text(std::move(source))
        , keys(keyCount)
    {
        Poco::SHA1Engine sha1;
        // Hashes the member, as `source` has already been moved from.
        sha1.update(text);
        digest = Poco::DigestEngine::digestToHex(sha1.digest());
    }
};

// One command in flight. It lives on the heap until its last reply and keeps the arguments, so
// that the same command can be sent a second time. `script` points to a function-local static,
// which outlasts it.
struct RedisStore::Pending
{
    RedisStore* store;
    const Script* script;
    std::vector<std::string> arguments; ///< keys first
    ReplyHandler done;
    bool retried = false;
};

RedisStore::RedisStore(event_base* loop, RedisEndpoint endpoint, Limits limits, Poco::Logger& logger)
    : _loop(loop)
    , _endpoint(std::move(endpoint))
    , _limits(limits)
    , _logger(logger)
{
    _timer = event_new(_loop, -1, EV_PERSIST, &RedisStore::onTimer, this);
    // 500 ms become 500000 microseconds. The seconds field is fixed at 0, so the period must stay
    // below one second.
    const timeval period{0, static_cast<suseconds_t>(RetryPeriod.count() * 1000)};
    event_add(_timer, &period);
    connect();
}

RedisStore::~RedisStore()
{
    // Freeing the context calls `onReply` with null for what is pending and may call
    // `onDisconnect`. The flag keeps the latter from reporting a loss, and the members these
    // callbacks use still exist here.
    _closing = true;
    event_free(_timer);
    if (_context != nullptr)
        redisAsyncFree(_context);
}

void RedisStore::announce(const std::string& dataName, const std::string& clientId, const std::string& address,
                          Clock::time_point now, OutcomeHandler done)
{
    static const Script script(AnnounceText, 4);
    // Names and hosts that are no longer announced vanish from Redis by themselves: with 60 s to
    // live their keys last 120000 ms from the latest announcement, one lifetime longer than that
    // entry. The set of all entries gets no such expiry.
    const std::string lifetime = std::to_string(2 * std::chrono::duration_cast<milliseconds>(_limits.timeToLive).count());
    // The order is the script's interface: the first four become KEYS[1] to KEYS[4], then
    // `address` is ARGV[1] and `lifetime` ARGV[9].
    run(script,
        {nameKey(dataName), identifiersKey(dataName), hostKey(address), AllKey, address, clientId, millisecondsOf(now),
         millisecondsOf(now + _limits.timeToLive), std::to_string(_limits.perName), std::to_string(_limits.perHost),
         std::to_string(_limits.total), dataName + " " + address, lifetime},
        [done = std::move(done)](const redisReply* reply) {
            const std::string outcome = textOf(reply);
            if (outcome == "stored")
                done(Outcome::Stored);
            else if (outcome == "refreshed")
                done(Outcome::Refreshed);
            else if (outcome == "full")
                done(Outcome::Full);
            else
                done(Outcome::Unavailable);
        });
}

void RedisStore::withdraw(const std::string& dataName, const std::string& clientId, const std::string& address,
                          Clock::time_point now, OutcomeHandler done)
{
    static const Script script(WithdrawText, 4);
    // The script compares the identifier and removes the entry in one step, so no other process
    // can replace the entry in between. All four structures lose it together.
    run(script,
        {nameKey(dataName), identifiersKey(dataName), hostKey(address), AllKey, address, clientId, millisecondsOf(now),
         dataName + " " + address},
        [done = std::move(done)](const redisReply* reply) {
            const std::string outcome = textOf(reply);
            if (outcome == "removed")
                done(Outcome::Removed);
            else if (outcome == "notfound")
                done(Outcome::NotFound);
            else
                done(Outcome::Unavailable);
        });
}

void RedisStore::holders(const std::string& dataName, Clock::time_point now, HoldersHandler done)
{
    static const Script script(HoldersText, 2);
    // The two unused arguments keep now at ARGV[3], where trimName reads it.
    run(script, {nameKey(dataName), identifiersKey(dataName), "", "", millisecondsOf(now)},
        [done = std::move(done)](const redisReply* reply) {
            // An empty optional means the store could not answer; an empty list means that nobody
            // holds the name.
            if (reply == nullptr || reply->type != REDIS_REPLY_ARRAY)
                return done(std::nullopt);
            std::vector<std::string> addresses;
            for (std::size_t i = 0; i < reply->elements; ++i)
                addresses.push_back(textOf(reply->element[i]));
            done(std::move(addresses));
        });
}

void RedisStore::size(Clock::time_point now, SizeHandler done)
{
    static const Script script(SizeText, 1);
    // This script does not use trimName and takes now as ARGV[1], so nothing is padded.
    run(script, {AllKey, millisecondsOf(now)}, [done = std::move(done)](const redisReply* reply) {
        if (reply == nullptr || reply->type != REDIS_REPLY_INTEGER)
            return done(std::nullopt);
        done(static_cast<std::size_t>(reply->integer));
    });
}

void RedisStore::run(const Script& script, std::vector<std::string> arguments, ReplyHandler done)
{
    auto pending = std::make_unique<Pending>(Pending{this, &script, std::move(arguments), std::move(done)});
    // When sending fails, hiredis has not registered the callback, so the Pending is still owned
    // here. The handler then runs before `run` returns.
    if (_context == nullptr || !send(pending.get(), "EVALSHA"))
        return pending->done(nullptr);
    pending.release(); // onReply owns it from here
}

// The script goes by its digest; Redis knows it unless it restarted or
// flushed its scripts since this connection last sent it in full.
bool RedisStore::send(Pending* pending, const std::string& command)
{
    const std::string keyCount = std::to_string(pending->script->keys);
    // EVAL carries the full text, EVALSHA the digest. The pointers need to last just for this
    // call, as hiredis copies the words into its output buffer.
    std::vector<const char*> words{command.c_str(), command == "EVAL" ? pending->script->text.c_str() : pending->script->digest.c_str(),
                                   keyCount.c_str()};
    std::vector<std::size_t> lengths{command.size(), std::char_traits<char>::length(words[1]), keyCount.size()};
    for (const std::string& argument : pending->arguments)
    {
        words.push_back(argument.c_str());
        lengths.push_back(argument.size());
    }
    if (redisAsyncCommandArgv(_context, &RedisStore::onReply, pending, static_cast<int>(words.size()), words.data(), lengths.data()) != REDIS_OK)
        return false;
    // The silence clock starts when the first command goes out after none were pending; otherwise
    // 10 s of idling would look like 10 s without an answer. Further commands do not restart it,
    // so steady traffic cannot hide a server that stopped replying.
    if (_pending++ == 0)
        _lastProgress = std::chrono::steady_clock::now();
    return true;
}

void RedisStore::connect()
{
    redisAsyncContext* context = redisAsyncConnect(_endpoint.host.c_str(), _endpoint.port);
    if (context == nullptr)
        return lost("cannot make a connection");
    if (context->err != 0)
    {
        // The text lives inside the context, so it is copied before the context is freed.
        const std::string reason = context->errstr;
        redisAsyncFree(context);
        return lost(reason);
    }
    context->data = this;
    redisLibeventAttach(context, _loop);
    redisAsyncSetConnectCallback(context, &RedisStore::onConnect);
    redisAsyncSetDisconnectCallback(context, &RedisStore::onDisconnect);
    // Set before the connection is established: commands given meanwhile wait in hiredis's buffer,
    // and get a null reply if connecting fails.
    _context = context;
    // Queued ahead of every other command, so those run in the chosen database. A new connection
    // starts in database 0. Without a callback it does not count in `_pending`.
    if (_endpoint.database != 0)
        redisAsyncCommand(context, nullptr, nullptr, "SELECT %u", _endpoint.database);
}

// Forgets the connection (its owner frees it) and says so once per outage.
void RedisStore::lost(const std::string& reason)
{
    _context = nullptr;
    // Commands of the lost connection still come back to `onReply` with null; its check for zero
    // keeps the counter from wrapping around.
    _pending = 0;
    // `_reachable` starts out true, so a first attempt that fails is logged as well.
    if (!_reachable)
        return;
    _reachable = false;
    _logger.error("store " + _endpoint.text() + " unavailable (" + reason + "); answering 503 and connecting again");
}

// A Redis that takes the connection but no longer answers is as good as gone.
void RedisStore::watch()
{
    if (_pending == 0 || std::chrono::steady_clock::now() - _lastProgress < ReplyDeadline)
        return;
    redisAsyncContext* context = _context;
    // Goes before the free, which runs the pending handlers: a handler that calls the store again
    // finds no connection and is answered at once. `lost` clears `_context`, hence the copy.
    lost("no answer for " + std::to_string(ReplyDeadline.count()) + " ms");
    redisAsyncFree(context);
}

void RedisStore::onConnect(const redisAsyncContext* context, int status)
{
    auto& store = *static_cast<RedisStore*>(context->data);
    // After a failed connect hiredis frees the context itself once this callback returns, so it is
    // just forgotten here.
    if (status != REDIS_OK)
        return store.lost(context->errstr);
    if (!store._reachable)
        store._logger.notice("store " + store._endpoint.text() + " reachable again");
    else
        store._logger.information("store " + store._endpoint.text() + " connected");
    store._reachable = true;
}

void RedisStore::onDisconnect(const redisAsyncContext* context, int status)
{
    auto& store = *static_cast<RedisStore*>(context->data);
    // Ignores connections the store gave up itself: the destructor has set `_closing`, and `watch`
    // has already cleared `_context` and reported the loss.
    if (store._closing || store._context != context)
        return;
    store.lost(status == REDIS_OK ? "connection closed" : context->errstr);
}

void RedisStore::onReply(redisAsyncContext* context, void* reply, void* data)
{
    auto* pending = static_cast<Pending*>(data);
    RedisStore& store = *pending->store;
    // A null `reply` means that the connection went away before an answer came.
    if (store._pending > 0)
        --store._pending;
    store._lastProgress = std::chrono::steady_clock::now();
    const auto* answer = static_cast<const redisReply*>(reply);
    const bool error = answer != nullptr && answer->type == REDIS_REPLY_ERROR;
    // Redis does not know the digest, so the same Pending goes out again with the full text, which
    // Redis then remembers. EVALSHA, NOSCRIPT, EVAL, 'stored' thus ends in a single call of the
    // handler. The flag allows one repeat, and the context check keeps a command from moving to
    // another connection. If the repeat cannot be sent, the error path below finishes it.
    if (error && std::string(answer->str, answer->len).rfind("NOSCRIPT", 0) == 0 && !pending->retried && store._context == context)
    {
        pending->retried = true;
        if (store.send(pending, "EVAL"))
            return;
    }
    if (error)
        store._logger.error("store " + store._endpoint.text() + " refused a command: " + std::string(answer->str, answer->len));
    // Frees the Pending even if the handler throws. hiredis frees the reply after this callback,
    // so handlers copy what they keep.
    std::unique_ptr<Pending> owned(pending);
    owned->done(error ? nullptr : answer);
}

void RedisStore::onTimer(int, short, void* self)
{
    auto& store = *static_cast<RedisStore*>(self);
    if (store._context == nullptr)
        store.connect();
    else
        store.watch();
}

} // namespace kembo::tracker
