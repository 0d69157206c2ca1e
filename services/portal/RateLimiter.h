#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace kembo::portal {

// Counts events per key (a client address) in a sliding time window and says
// when a key has used up its allowance.
//
// Thread-safe: every method takes the limiter's own lock. Never throws
// except std::bad_alloc.
class RateLimiter
{
public:
	using Clock = std::chrono::steady_clock;

	RateLimiter(std::size_t limit, std::chrono::seconds window);

	// True when the key has had `limit` events within the window.
	bool exhausted(const std::string& key);

	void record(const std::string& key);

	// Records an event and returns true unless the key is exhausted.
	bool tryRecord(const std::string& key);

private:
	static constexpr std::size_t sweepThreshold = 4096;

	void prune(const std::string& key, Clock::time_point now);
	void forgetIdle(Clock::time_point now);

	std::size_t _limit;
	std::chrono::seconds _window;
	std::mutex _mutex;
	std::map<std::string, std::deque<Clock::time_point>> _events;
};

} // namespace kembo::portal
