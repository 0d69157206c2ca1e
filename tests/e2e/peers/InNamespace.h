#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace kembo::test {

/// Runs `work` on a thread of its own that has entered the named network
/// namespace (/run/netns/NAME), and waits for it. Sockets made by `work`
/// stay in that namespace, so a server started there keeps serving it after
/// the thread has ended. Exceptions of `work` are thrown again here.
template <class Work>
void inNamespace(const std::string& name, Work&& work)
{
    std::exception_ptr failure;
    std::thread thread([&] {
        try
        {
            const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("no network namespace " + name);
            const int entered = ::setns(fd, CLONE_NEWNET);
            ::close(fd);
            if (entered != 0)
                throw std::runtime_error("cannot enter network namespace " + name);
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kembo::test
