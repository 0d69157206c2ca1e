#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kembo::test {

/// A program run as a child of the test, optionally inside a named network
/// namespace (/run/netns/NAME). Its standard output is appended to a file or
/// captured for `readLine`; its standard error goes to a file. The child is
/// killed when the test process dies, and killed and reaped when this object
/// goes, so no program outlives its test.
///
/// One thread at a time. The constructor throws std::runtime_error when the
/// child cannot be made; the rest never throws except std::bad_alloc.
class ChildProcess
{
public:
    struct Output
    {
        std::string stdoutPath;      ///< appended to; unused when captureStdout
        bool captureStdout = false;  ///< keep standard output for readLine
        std::string stderrPath;      ///< may be the same file as stdoutPath
        bool truncateStderr = false; ///< start the error file empty instead of appending
    };

    ChildProcess(const std::vector<std::string>& arguments, const Output& output, const std::string& netns = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next line of the captured output, or nothing when none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    /// The exit code once the process has ended, waiting up to `timeout`;
    /// nothing when it still runs. -1 for a death by signal.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);

    /// SIGTERM, then up to `grace` for the process to end, then SIGKILL.
    std::optional<int> terminate(std::chrono::milliseconds grace);

    /// SIGKILL and reap: the program gets no chance to tidy up.
    void kill();

    bool running();

    /// What the program wrote to its standard error file so far.
    std::string errors() const;

private:
    bool reap(bool block);

    pid_t _pid = -1;
    int _output = -1;
    std::string _stderrPath;
    std::string _pending;
    std::optional<int> _status;
};

} // namespace kembo::test
