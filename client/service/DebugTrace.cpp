#include "service/DebugTrace.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace kembo::client {

namespace {

struct TraceState
{
    std::mutex mutex;
    std::string path;
    bool configured = false;
};

TraceState& state()
{
    static TraceState trace;
    return trace;
}

// Caller holds the mutex.
const std::string& currentPath(TraceState& trace)
{
    if (!trace.configured) {
        const char* path = std::getenv("KEMBO_DEBUG_TRACE");
        trace.path = path ? path : "";
        trace.configured = true;
    }
    return trace.path;
}

} // namespace

void DebugTrace::write(const std::string& text)
{
    auto& trace = state();
    std::lock_guard lock(trace.mutex);
    const std::string& path = currentPath(trace);
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

void DebugTrace::setFile(const std::string& path)
{
    auto& trace = state();
    std::lock_guard lock(trace.mutex);
    trace.path = path;
    trace.configured = true;
}

bool DebugTrace::enabled()
{
    auto& trace = state();
    std::lock_guard lock(trace.mutex);
    return !currentPath(trace).empty();
}

} // namespace kembo::client
