#include "ToolProcess.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kembo::tools::test {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    static int serial = 0;
    const std::string stem = folder + "/run" + std::to_string(++serial);
    _out = stem + ".out";
    _err = stem + ".err";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    _pid = ::fork();
    if (_pid == 0)
    {
        const int out = ::open(_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

ToolProcess::~ToolProcess()
{
    if (_pid > 0 && _status < 0)
    {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
}

int ToolProcess::wait(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (_status < 0 && _pid > 0)
    {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid)
        {
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return _status;
}

void ToolProcess::signal(int number)
{
    if (_pid > 0 && _status < 0)
        ::kill(_pid, number);
}

bool ToolProcess::waitForOutput(const std::function<bool(const std::string&)>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition(output()))
            return true;
        int status = 0;
        if (_status >= 0 || ::waitpid(_pid, &status, WNOHANG) == _pid)
        {
            if (_status < 0)
                _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return condition(output());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ToolProcess::output() const
{
    return readFile(_out);
}

std::string ToolProcess::errors() const
{
    return readFile(_err);
}

int ToolProcess::run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                     std::string* output, std::string* errors)
{
    ToolProcess process(program, args, folder);
    const int status = process.wait();
    if (output != nullptr)
        *output = process.output();
    if (errors != nullptr)
        *errors = process.errors();
    return status;
}

} // namespace kembo::tools::test
