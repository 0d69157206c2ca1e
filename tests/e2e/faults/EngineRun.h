#pragma once

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kembo::test {

/// One run of kembo-get as a child process, its standard output and error
/// appended to two files. The child dies with the test process; a child
/// still running when this object goes is killed and reaped.
///
/// One thread at a time. The constructor throws std::runtime_error when the
/// child cannot be made.
class EngineRun
{
public:
    EngineRun(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath)
        : _errPath(errPath)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0)
            throw std::runtime_error("cannot open the output files of " + arguments.at(0));
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        if (_pid < 0)
            throw std::runtime_error("cannot start " + arguments.at(0));
    }

    ~EngineRun()
    {
        if (!_status)
            kill();
    }

    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    /// SIGKILL and reap: the engine gets no chance to tidy up.
    void kill()
    {
        if (_status)
            return;
        ::kill(_pid, SIGKILL);
        int status = 0;
        if (::waitpid(_pid, &status, 0) == _pid)
            _status = status;
    }

    bool running()
    {
        return !reap();
    }

    /// The exit code (-1 for a death by signal), or nothing when the child
    /// still runs after `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!reap() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!_status)
            return std::nullopt;
        return WIFEXITED(*_status) ? WEXITSTATUS(*_status) : -1;
    }

    std::string errors() const
    {
        std::ifstream in(_errPath);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool reap()
    {
        if (_status)
            return true;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid)
            _status = status;
        return _status.has_value();
    }

    pid_t _pid = -1;
    std::string _errPath;
    std::optional<int> _status;
};

} // namespace kembo::test
