#include "peers/TokenBucket.h"

#include <algorithm>

namespace kembo::engine {

TokenBucket::TokenBucket(double perSecond, double burst, Clock::time_point now)
    : _perSecond(perSecond)
    , _burst(burst)
    , _tokens(burst)
    , _updated(now)
{
}

double TokenBucket::tokensAt(Clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - _updated).count();
    return std::min(_burst, _tokens + std::max(0.0, seconds) * _perSecond);
}

bool TokenBucket::take(Clock::time_point now)
{
    _tokens = tokensAt(now);
    _updated = std::max(_updated, now);
    if (_tokens < 1.0)
        return false;
    _tokens -= 1.0;
    return true;
}

bool TokenBucket::isFull(Clock::time_point now) const
{
    return tokensAt(now) >= _burst;
}

} // namespace kembo::engine
