#include "service/StartTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace kembo::client {

namespace {

/// The process's start in milliseconds of the boot-time clock; -1 when
/// /proc cannot tell.
long long processStartMs()
{
    std::ifstream stat("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields count from
    // the last ')'; the start time is field 22, the 20th after it (the
    // state, field 3, is the first).
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 19 && fields >> field; ++i)
    {
    }
    long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

long long bootClockMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool StartTimeline::enabled()
{
    static const bool on = [] {
        const char* value = std::getenv("KEMBO_START_TIMELINE");
        return value && *value;
    }();
    return on;
}

long long StartTimeline::sinceProcessStart()
{
    static const long long start = processStartMs();
    return start < 0 ? 0 : bootClockMs() - start;
}

void StartTimeline::mark(const std::string& what)
{
    if (!enabled())
        return;
    const std::string line = "start timeline: " + std::to_string(sinceProcessStart()) + " " + what + "\n";
    // One write per line keeps lines of several threads whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace kembo::client
