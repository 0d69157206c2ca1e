#include "peers/AnswerRateLimit.h"

namespace kembo::engine {

AnswerRateLimit::AnswerRateLimit(AnswerRates rates, Clock::time_point now)
    : _rates(rates)
    , _total(rates.totalPerSecond, rates.totalBurst, now)
{
}

bool AnswerRateLimit::allow(const std::string& source, Clock::time_point now)
{
    TokenBucket& own = bucketOf(source, now);
    // The source's own limit first: one flooding source must not use up the
    // total that every other asker shares.
    return own.take(now) && _total.take(now);
}

TokenBucket& AnswerRateLimit::bucketOf(const std::string& source, Clock::time_point now)
{
    auto found = _sources.find(source);
    if (found != _sources.end())
        return found->second;
    if (_sources.size() >= _rates.maxSources)
        forgetFullBuckets(now);
    if (_sources.size() >= _rates.maxSources)
    {
        // Every remembered source is busy: one of them is forgotten (and
        // starts afresh if it asks again); the total still bounds the answers.
        _sources.erase(_sources.begin());
    }
    return _sources.emplace(source, TokenBucket(_rates.perSourcePerSecond, _rates.perSourceBurst, now)).first->second;
}

void AnswerRateLimit::forgetFullBuckets(Clock::time_point now)
{
    for (auto entry = _sources.begin(); entry != _sources.end();)
        entry = entry->second.isFull(now) ? _sources.erase(entry) : std::next(entry);
}

} // namespace kembo::engine
