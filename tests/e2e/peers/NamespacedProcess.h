#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kembo::test {

/// A program run as a child inside a network namespace (/run/netns/NAME),
/// with its standard error (and standard output, unless captured) appended
/// to a log file. It is killed when the test process dies, and killed and
/// reaped when this object goes, so no engine outlives its test.
///
/// One thread at a time. The constructor throws std::runtime_error when the
/// child cannot be made; the rest never throws except std::bad_alloc.
class NamespacedProcess
{
public:
    NamespacedProcess(const std::string& netns, const std::vector<std::string>& arguments, const std::string& logPath,
                      bool captureOutput = false)
    {
        const std::string nsPath = "/run/netns/" + netns;
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        int pipeEnds[2] = {-1, -1};
        if (log < 0 || (captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0))
            throw std::runtime_error("cannot open " + logPath);
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(126);
            const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
            ::dup2(captureOutput ? pipeEnds[1] : log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(log);
        if (captureOutput)
        {
            ::close(pipeEnds[1]);
            _output = pipeEnds[0];
        }
        if (_pid < 0)
            throw std::runtime_error("cannot start " + arguments.at(0));
    }

    ~NamespacedProcess()
    {
        if (_pid > 0 && !_status)
        {
            ::kill(_pid, SIGKILL);
            reap(true);
        }
        if (_output >= 0)
            ::close(_output);
    }

    NamespacedProcess(const NamespacedProcess&) = delete;
    NamespacedProcess& operator=(const NamespacedProcess&) = delete;

    /// The next line of the captured output, or nothing when none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (const auto end = _pending.find('\n'); end != std::string::npos)
            {
                std::string line = _pending.substr(0, end);
                _pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (_output < 0 || left.count() <= 0)
                return std::nullopt;
            pollfd ready{_output, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[1024];
            const ssize_t count = ::read(_output, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            _pending.append(buffer, static_cast<std::size_t>(count));
        }
    }

    /// The exit code once the process has ended, waiting up to `timeout`;
    /// nothing when it still runs. -1 for a death by signal.
    std::optional<int> waitExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!reap(false) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!_status)
            return std::nullopt;
        return WIFEXITED(*_status) ? WEXITSTATUS(*_status) : -1;
    }

    /// SIGTERM, then up to `grace` for the process to end, then SIGKILL.
    std::optional<int> terminate(std::chrono::milliseconds grace)
    {
        if (!_status)
            ::kill(_pid, SIGTERM);
        if (auto code = waitExit(grace))
            return code;
        ::kill(_pid, SIGKILL);
        reap(true);
        return std::nullopt;
    }

private:
    bool reap(bool block)
    {
        if (_status)
            return true;
        int status = 0;
        const pid_t done = ::waitpid(_pid, &status, block ? 0 : WNOHANG);
        if (done == _pid)
            _status = status;
        return _status.has_value();
    }

    pid_t _pid = -1;
    int _output = -1;
    std::string _pending;
    std::optional<int> _status;
};

} // namespace kembo::test
