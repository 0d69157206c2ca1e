#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kembo::test {

/// A program run as a child of the test, optionally inside a named network
/// namespace (/run/netns/NAME). A program named without a '/' is looked up on
/// PATH (then /usr/sbin, /sbin). Its standard input is /dev/null; its standard
/// output goes to a file or is captured for `readLine`; its standard error
/// goes to a file. The child is killed when the test process dies, and killed
/// and reaped when this object goes, so no program outlives its test.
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
        bool truncate = false;       ///< start the files empty instead of appending

        /// Output to `path` and errors to `path` + ".err", both started empty.
        static Output files(const std::string& path);
    };

    ChildProcess(const std::vector<std::string>& arguments, const Output& output, const std::string& netns = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next line of the captured output, or nothing when none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    /// True as soon as `condition` holds for what the program wrote to its
    /// output file so far; false when it ended or `limit` passed first.
    bool waitForOutput(const std::function<bool(const std::string&)>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));

    /// The exit code once the process has ended, waiting up to `timeout`;
    /// nothing when it still runs. -1 for a death by signal.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);

    /// SIGTERM, then up to `grace` for the process to end, then SIGKILL.
    std::optional<int> terminate(std::chrono::milliseconds grace);

    /// Sends `number` to a program that still runs.
    void signal(int number);

    /// SIGKILL and reap: the program gets no chance to tidy up.
    void kill();

    bool running();

    /// What the program wrote to its output file so far (empty when captured).
    std::string output() const;

    /// What the program wrote to its standard error file so far.
    std::string errors() const;

    /// Runs to the end (at most `limit`); the exit code as `waitExit` gives it.
    static std::optional<int> run(const std::vector<std::string>& arguments, const Output& output,
                                  std::chrono::milliseconds limit = std::chrono::seconds(120));

    /// The program's path: as given when it holds a '/', else the first
    /// executable of that name on PATH, /usr/sbin or /sbin (searched before
    /// forking, since the child of a threaded process may only call
    /// async-signal-safe functions). The name itself when none is found.
    static std::string locate(const std::string& program);

private:
    bool reap(bool block);

    pid_t _pid = -1;
    int _output = -1;
    std::string _stdoutPath;
    std::string _stderrPath;
    std::string _pending;
    std::optional<int> _status;
};

} // namespace kembo::test
