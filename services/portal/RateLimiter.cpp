/*
 * Keeps a queue of event times per key, oldest first, and drops those that have left the window
 * before it counts the rest. Each public method reads the clock and does all its work under one
 * lock; prune() and forgetIdle() expect that lock to be held.
 */
#include "RateLimiter.h"

namespace kembo::portal {

RateLimiter::RateLimiter(std::size_t limit, std::chrono::seconds window): _limit(limit), _window(window)
{
}

bool RateLimiter::exhausted(const std::string& key)
{
	std::lock_guard lock(_mutex);
	prune(key, Clock::now());
	const auto it = _events.find(key);
	return it != _events.end() && it->second.size() >= _limit;
}

void RateLimiter::record(const std::string& key)
{
	std::lock_guard lock(_mutex);
	const auto now = Clock::now();
	prune(key, now);
	forgetIdle(now);
	_events[key].push_back(now);
}

// Checks and records under one lock, so two threads cannot both take the last place, as they could
// with exhausted() followed by record(). A refused attempt is not recorded and does not prolong
// the wait.
bool RateLimiter::tryRecord(const std::string& key)
{
	std::lock_guard lock(_mutex);
	const auto now = Clock::now();
	prune(key, now);
	forgetIdle(now);
	auto& events = _events[key];
	if (events.size() >= _limit) return false;
	events.push_back(now);
	return true;
}

void RateLimiter::forgetIdle(Clock::time_point now)
{
	// Keys are pruned when they are seen again; a sweep now and then keeps
	// addresses that never come back from piling up.
	if (_events.size() < sweepThreshold) return;
	for (auto it = _events.begin(); it != _events.end();)
	{
		// The newest event is at the back; once it has expired, so have all the others.
		if (now - it->second.back() >= _window) it = _events.erase(it);
		else ++it;
	}
}

void RateLimiter::prune(const std::string& key, Clock::time_point now)
{
	// With a window of 300 seconds, an event from second 0 still counts at 299 and is dropped at
	// 300.
	const auto it = _events.find(key);
	if (it == _events.end()) return;
	auto& events = it->second;
	while (!events.empty() && now - events.front() >= _window) events.pop_front();
	if (events.empty()) _events.erase(it);
}

} // namespace kembo::portal
