#pragma once

#include <string>

namespace kembo::client {

/// The client's debug trace: lines that the main window and the web fetch
/// write for a developer who asked for them. Off unless the environment
/// variable KEMBO_DEBUG_TRACE names a file when the process first writes, or
/// a file is set with `setFile`; lines are then appended to that file as
/// UTF-8. Callers end their lines with CR LF themselves.
///
/// Any thread may call; appends are serialised. Nothing throws; a file that
/// cannot be written makes the trace a no-op.
class DebugTrace
{
public:
    static void write(const std::string& text);

    /// Overrides the environment; an empty path turns the trace off.
    static void setFile(const std::string& path);

    static bool enabled();
};

} // namespace kembo::client
