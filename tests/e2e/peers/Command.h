#pragma once

#include "support/ChildProcess.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kembo::test {

/// Runs a program (found on PATH, or in /usr/sbin and /sbin) with arguments, without a shell, and waits
/// for it. Any thread may call it; it never throws except std::bad_alloc.
class Command
{
public:
    /// The exit code (-1 when it could not run or was killed); `output`, when
    /// given, receives its standard output and standard error.
    static int run(const std::vector<std::string>& arguments, std::string* output = nullptr)
    {
        const std::string program = ChildProcess::locate(arguments.at(0));
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::dup2(pipeEnds[1], STDERR_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        ::close(pipeEnds[0]);
        if (pid < 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (output)
            *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace kembo::test
