/*
 * Answers engine requests through a callback, so the calling thread need not wait for the store.
 * answer() adds logging when it is enabled, dispatch() refuses bad requests at once, and the
 * remaining ones go to the store, whose reply is turned into a status and body. The `done` handler
 * is moved along this path and called at its end. A reply may come after the call has returned, so
 * the callbacks hold their own copies of what they need.
 */
#include "TrackerService.h"

#include "TrackerRequest.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPResponse.h>

namespace kembo::tracker {

using Poco::Net::HTTPResponse;

namespace {

constexpr std::size_t LoggedTargetLength = 200;

// Request targets come from anyone: keep control bytes out of the log.
std::string printable(const std::string& text)
{
    // Cut before the loop, so a long target costs no more than 200 replacements; the dots at the
    // end show that something was left out.
    std::string shown = text.substr(0, LoggedTargetLength);
    for (char& c : shown)
    {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    return text.size() > LoggedTargetLength ? shown + "..." : shown;
}

// Fixed answers shared by the operations, passed to `done` by constant reference.
const TrackerService::Answer Unavailable{HTTPResponse::HTTP_SERVICE_UNAVAILABLE, ""};
const TrackerService::Answer Done{HTTPResponse::HTTP_OK, "OK\n"};

} // namespace

TrackerService::TrackerService(AnnouncementStore& store, std::set<std::string> trustedProxies)
    : _store(store)
    , _trustedProxies(std::move(trustedProxies))
    , _logger(Poco::Logger::get("Tracker"))
{
}

bool TrackerService::isTrustedProxy(const std::string& source) const
{
    return _trustedProxies.count(source) != 0;
}

void TrackerService::answer(const std::string& method, const std::string& target, const std::string& source, AnswerHandler done)
{
    // With information logging off, the handler is passed on unwrapped and no log text is built.
    if (!_logger.information())
        return dispatch(method, target, source, std::move(done));
    // Built now, because method, target and source are references that may no longer be valid when
    // the store replies. Only the status is added later.
    const std::string line = source + " " + printable(method) + " " + printable(target) + " ";
    dispatch(method, target, source, [this, line, done = std::move(done)](const Answer& result) {
        _logger.information(line + std::to_string(result.status));
        done(result);
    });
}

// Each refusal returns straight after calling `done`, and each other path hands it to exactly one
// operation, which keeps the promise of a single answer.
void TrackerService::dispatch(const std::string& method, const std::string& target, const std::string& source, AnswerHandler done)
{
    if (method != "GET")
        return done({HTTPResponse::HTTP_METHOD_NOT_ALLOWED, ""});
    const std::optional<TrackerRequest> parsed = TrackerRequest::parse(target);
    if (!parsed)
        return done({HTTPResponse::HTTP_BAD_REQUEST, ""});
    // Queries branch off before the source check, so the address in a query need not match its
    // sender.
    if (parsed->operation == TrackerRequest::Operation::Query)
        return query(*parsed, std::move(done));
    // Only the engine itself may speak for its address, unless a trusted
    // proxy forwards for it.
    if (parsed->host != source && !isTrustedProxy(source))
        return done({HTTPResponse::HTTP_FORBIDDEN, ""});
    if (parsed->operation == TrackerRequest::Operation::Announce)
        return announce(*parsed, std::move(done));
    withdraw(*parsed, std::move(done));
}

void TrackerService::query(const TrackerRequest& request, AnswerHandler done)
{
    // The callback captures only `done`: `request` refers to a local of dispatch() that is gone if
    // the reply comes later.
    _store.holders(request.dataName, AnnouncementStore::Clock::now(),
                   [done = std::move(done)](std::optional<std::vector<std::string>> holders) {
                       // No list at all means the store could not answer and gives 503, while an
                       // empty list is a real result and gives 200 with "0\n".
                       if (!holders)
                           return done(Unavailable);
                       std::string body = std::to_string(holders->size()) + "\n";
                       for (const std::string& address : *holders)
                           body += address + "\n";
                       done({HTTPResponse::HTTP_OK, body});
                   });
}

void TrackerService::announce(const TrackerRequest& request, AnswerHandler done)
{
    _store.announce(request.dataName, request.clientId, request.address(), AnnouncementStore::Clock::now(),
                    [done = std::move(done)](AnnouncementStore::Outcome outcome) {
                        // A reached bound and an unreachable store look the same to the engine:
                        // both give 503.
                        const bool refused = outcome == AnnouncementStore::Outcome::Full || outcome == AnnouncementStore::Outcome::Unavailable;
                        done(refused ? Unavailable : Done);
                    });
}

void TrackerService::withdraw(const TrackerRequest& request, AnswerHandler done)
{
    _store.withdraw(request.dataName, request.clientId, request.address(), AnnouncementStore::Clock::now(),
                    [done = std::move(done)](AnnouncementStore::Outcome outcome) {
                        // An unreachable store is kept apart from a missing entry: 503 leaves open
                        // whether the entry exists, while 404 says that the store found none to
                        // withdraw.
                        if (outcome == AnnouncementStore::Outcome::Unavailable)
                            return done(Unavailable);
                        if (outcome == AnnouncementStore::Outcome::NotFound)
                            return done({HTTPResponse::HTTP_NOT_FOUND, ""});
                        done(Done);
                    });
}

} // namespace kembo::tracker
