#pragma once

#include <chrono>

namespace kembo::engine {

/// A rate limit: up to `burst` events at once, refilled at `perSecond`.
///
/// A plain value; one thread at a time. Times come from the caller so that
/// one clock reading serves several buckets.
class TokenBucket
{
public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(double perSecond, double burst, Clock::time_point now);

    /// Takes one token; false, with nothing taken, when none is left.
    bool take(Clock::time_point now);

    /// True when the bucket is full again: it then remembers nothing.
    bool isFull(Clock::time_point now) const;

private:
    double tokensAt(Clock::time_point now) const;

    double _perSecond;
    double _burst;
    double _tokens;
    Clock::time_point _updated;
};

} // namespace kembo::engine
