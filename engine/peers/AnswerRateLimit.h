#pragma once

#include "peers/TokenBucket.h"

#include <cstddef>
#include <map>
#include <string>

namespace kembo::engine {

/// The rates of `AnswerRateLimit`.
struct AnswerRates
{
    double perSourcePerSecond = 10;
    double perSourceBurst = 20;
    double totalPerSecond = 100;
    double totalBurst = 200;
    /// Sources remembered at most; a flood from many addresses costs no more.
    std::size_t maxSources = 4096;
};

/// How many peer query answers this engine sends: each is larger than the
/// query that asked for it and goes wherever the query says it came from, so
/// a flood must not turn into a stream of answers. Limited per source address
/// and in total, each by a token bucket.
///
/// One thread at a time (the peer query service's). Never throws except std::bad_alloc.
class AnswerRateLimit
{
public:
    using Clock = TokenBucket::Clock;

    explicit AnswerRateLimit(AnswerRates rates = AnswerRates(), Clock::time_point now = Clock::now());

    /// Takes one answer for `source` (an address without port); false when
    /// its own rate or the total rate is used up.
    bool allow(const std::string& source, Clock::time_point now = Clock::now());

private:
    TokenBucket& bucketOf(const std::string& source, Clock::time_point now);
    void forgetFullBuckets(Clock::time_point now);

    AnswerRates _rates;
    TokenBucket _total;
    std::map<std::string, TokenBucket> _sources;
};

} // namespace kembo::engine
