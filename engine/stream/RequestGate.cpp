#include "stream/RequestGate.h"

#include <chrono>

namespace kembo::engine {

bool RequestGate::enter()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_closed)
        return false;
    ++_active;
    return true;
}

void RequestGate::leave()
{
    std::lock_guard<std::mutex> lock(_mutex);
    --_active;
    _changed.notify_all();
}

void RequestGate::close()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _closed = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _active == 0; });
}

bool RequestGate::pause(long milliseconds)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return !_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return _closed; });
}

bool RequestGate::isClosed() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _closed;
}

} // namespace kembo::engine
