#include "jobs/StoredBytesSignal.h"

namespace kembo::engine {

std::uint64_t StoredBytesSignal::generation() const
{
    std::lock_guard lock(_mutex);
    return _generation;
}

void StoredBytesSignal::signal()
{
    {
        std::lock_guard lock(_mutex);
        ++_generation;
    }
    _changed.notify_all();
}

bool StoredBytesSignal::waitPast(std::uint64_t seen, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, limit, [&] { return _generation != seen; });
}

} // namespace kembo::engine
