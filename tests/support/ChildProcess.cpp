#include "support/ChildProcess.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kembo::test {

namespace {

// -1 when the file cannot be opened.
int openOutput(const std::string& path, bool truncate)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
}

// Empty when the file cannot be read.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ChildProcess::Output ChildProcess::Output::files(const std::string& path)
{
    Output output;
    output.stdoutPath = path;
    output.stderrPath = path + ".err";
    output.truncate = true;
    return output;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const Output& output, const std::string& netns)
    : _stdoutPath(output.captureStdout ? std::string() : output.stdoutPath)
    , _stderrPath(output.stderrPath)
{
    const std::string nsPath = netns.empty() ? std::string() : "/run/netns/" + netns;
    const std::string program = locate(arguments.at(0));
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int err = openOutput(output.stderrPath, output.truncate);
    int pipeEnds[2] = {-1, -1};
    int out = -1;
    if (!output.captureStdout)
        out = openOutput(output.stdoutPath, output.truncate);
    else if (::pipe2(pipeEnds, O_CLOEXEC) == 0)
        out = pipeEnds[1];
    if (in < 0 || err < 0 || out < 0)
    {
        for (const int fd : {in, err, out})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("cannot make the standard streams of " + arguments.at(0));
    }
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(126);
        if (!nsPath.empty())
        {
            const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (_pid < 0)
    {
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + arguments.at(0));
    }
    _output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    kill();
    if (_output >= 0)
        ::close(_output);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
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

bool ChildProcess::waitForOutput(const std::function<bool(const std::string&)>& condition,
                                 std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition(output()))
            return true;
        if (reap(false))
            return condition(output());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(false) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!_status)
        return std::nullopt;
    return WIFEXITED(*_status) ? WEXITSTATUS(*_status) : -1;
}

std::optional<int> ChildProcess::terminate(std::chrono::milliseconds grace)
{
    signal(SIGTERM);
    if (auto code = waitExit(grace))
        return code;
    kill();
    return std::nullopt;
}

void ChildProcess::signal(int number)
{
    if (_pid > 0 && !_status)
        ::kill(_pid, number);
}

void ChildProcess::kill()
{
    if (_pid <= 0 || _status)
        return;
    ::kill(_pid, SIGKILL);
    reap(true);
}

bool ChildProcess::running()
{
    return !reap(false);
}

std::string ChildProcess::output() const
{
    return contentOf(_stdoutPath);
}

std::string ChildProcess::errors() const
{
    return contentOf(_stderrPath);
}

std::optional<int> ChildProcess::run(const std::vector<std::string>& arguments, const Output& output,
                                     std::chrono::milliseconds limit)
{
    ChildProcess child(arguments, output);
    return child.waitExit(limit);
}

std::string ChildProcess::locate(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = ::getenv("PATH");
    const std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();)
    {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return program;
}

bool ChildProcess::reap(bool block)
{
    if (_status)
        return true;
    int status = 0;
    if (::waitpid(_pid, &status, block ? 0 : WNOHANG) == _pid)
        _status = status;
    return _status.has_value();
}

} // namespace kembo::test
