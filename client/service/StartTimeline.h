#pragma once

#include <string>

namespace kembo::client {

/// Milestones of one start, for finding where its time goes: each mark is a
/// line "start timeline: <ms> <what>" on standard error, the milliseconds
/// counted from the process's own start (so the loading of the libraries
/// before main counts too). Off unless the environment variable
/// KEMBO_START_TIMELINE is set to a non-empty value when the first mark is
/// made; then every mark of the run is written.
///
/// Any thread may call; lines are written whole. Nothing throws.
class StartTimeline
{
public:
    static void mark(const std::string& what);

    static bool enabled();

    /// Milliseconds since this process started (the kernel's start time of
    /// the process, at its clock-tick resolution).
    static long long sinceProcessStart();
};

} // namespace kembo::client
