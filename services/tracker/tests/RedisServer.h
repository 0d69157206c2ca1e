#pragma once

#include "RedisEndpoint.h"
#include "support/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kembo::tracker::test {

/// A redis-server of the test's own on a loopback port, with a private
/// folder and nothing saved to disk. Up (answering PING) when constructed;
/// killed and its folder removed when destroyed.
///
/// One thread at a time. The constructor and `start` throw
/// std::runtime_error when the server does not come up within ten seconds.
class RedisServer
{
public:
    RedisServer();
    ~RedisServer();

    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    /// One server for the whole test program, started on first use and
    /// emptied (FLUSHALL) on every call.
    static RedisServer& emptied();

    RedisEndpoint endpoint() const;
    std::string url() const;

    /// SIGKILL: the server goes at once, as in a crash.
    void kill();

    /// Starts it again on the same port (empty, as nothing is saved).
    void start();

    /// Sends one command (its words) and returns the reply as text: a string,
    /// a number, or the elements joined by spaces; "ERR ..." for an error.
    std::string command(const std::vector<std::string>& words) const;

private:
    std::string _folder;
    std::uint16_t _port = 0;
    std::unique_ptr<kembo::test::ChildProcess> _process;
};

} // namespace kembo::tracker::test
