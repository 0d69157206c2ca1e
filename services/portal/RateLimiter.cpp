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
	_events[key].push_back(now);
}

bool RateLimiter::tryRecord(const std::string& key)
{
	std::lock_guard lock(_mutex);
	const auto now = Clock::now();
	prune(key, now);
	auto& events = _events[key];
	if (events.size() >= _limit) return false;
	events.push_back(now);
	return true;
}

void RateLimiter::prune(const std::string& key, Clock::time_point now)
{
	const auto it = _events.find(key);
	if (it == _events.end()) return;
	auto& events = it->second;
	while (!events.empty() && now - events.front() >= _window) events.pop_front();
	if (events.empty()) _events.erase(it);
}

} // namespace kembo::portal
