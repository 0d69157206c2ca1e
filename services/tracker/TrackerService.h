#pragma once

#include "AnnouncementStore.h"

#include <functional>
#include <set>
#include <string>

namespace Poco {
class Logger;
}

namespace kembo::tracker {

struct TrackerRequest;

/// Answers engine requests (see TrackerRequest for the forms):
/// - query: 200 with the number of holders and their addresses, one a line;
/// - announce: stored only when the announced IPv4 address is the address the
///   request came from (403 otherwise); 503 when a bound is reached;
/// - withdraw: from that same address and with the identifier that announced
///   the entry, else 403 or 404;
/// - a request from a trusted proxy is taken as it comes, without the
///   source-address check;
/// - 503 for any request while the store cannot be reached, so an engine
///   never takes a fault for "no peers";
/// - anything else: 400 (405 for methods other than GET), nothing changes.
/// Logs one line per request on the logger "Tracker" at information priority.
///
/// Threads: call on the thread the store wants; answers come on the store's
/// callback thread. The store outlives the service, and the service every
/// store callback it started.
class TrackerService
{
public:
    struct Answer
    {
        int status;
        std::string body;
    };
    using AnswerHandler = std::function<void(const Answer&)>;

    TrackerService(AnnouncementStore& store, std::set<std::string> trustedProxies);

    /// Answers `method` `target` from the IPv4 address `source` through `done`,
    /// exactly once, at once or when the store replies.
    void answer(const std::string& method, const std::string& target, const std::string& source, AnswerHandler done);

    bool isTrustedProxy(const std::string& source) const;

private:
    void dispatch(const std::string& method, const std::string& target, const std::string& source, AnswerHandler done);
    void query(const TrackerRequest& request, AnswerHandler done);
    void announce(const TrackerRequest& request, AnswerHandler done);
    void withdraw(const TrackerRequest& request, AnswerHandler done);

    AnnouncementStore& _store;
    const std::set<std::string> _trustedProxies;
    Poco::Logger& _logger;
};

} // namespace kembo::tracker
