#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kembo::engine::test {

/// An external program (curl, ffprobe, ffmpeg) run by a test, with standard
/// output written to `outputPath` and standard error to `outputPath` + ".err".
///
/// Used by one thread. The destructor kills a program that is still running
/// and reaps it; it never throws. The constructor throws std::runtime_error
/// when the program cannot be started.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The exit status (minus the signal number when a signal ended it) once
    /// the program has ended within `limit`; nullopt while it still runs.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

    bool isRunning();

    /// Runs `argv` to its end (at most `limit`) and returns its exit status,
    /// nullopt on time-out.
    static std::optional<int> run(const std::vector<std::string>& argv, const std::string& outputPath,
                                  std::chrono::milliseconds limit = std::chrono::seconds(120));

private:
    pid_t _pid = -1;
    std::optional<int> _status;
};

/// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace kembo::engine::test
