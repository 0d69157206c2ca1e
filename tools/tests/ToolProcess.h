#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kembo::tools::test {

/// One run of a command-line tool in a child process, its standard output
/// and error going to files in `folder`. The destructor kills a child that is
/// still running and reaps it.
class ToolProcess
{
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
    ~ToolProcess();

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    /// The exit code (128 + signal when killed); -1 when it did not end in `limit`.
    int wait(std::chrono::seconds limit = std::chrono::seconds(120));

    void signal(int number);

    /// True as soon as `condition` holds for the output so far; false when
    /// the child ended or `limit` passed first.
    bool waitForOutput(const std::function<bool(const std::string&)>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(60));

    std::string output() const;
    std::string errors() const;

    /// Runs to the end and returns the exit code.
    static int run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   std::string* output = nullptr, std::string* errors = nullptr);

private:
    pid_t _pid = -1;
    int _status = -1;
    std::string _out;
    std::string _err;
};

} // namespace kembo::tools::test
