/*
 * Runs a real redis-server as a child process for the tests and talks to it through hiredis. The
 * constructor makes the folder and picks the port, then start() launches the process and polls it
 * with PING through command(). Folder and port outlive the process, so kill() followed by start()
 * brings a server back at the same address.
 */
#include "RedisServer.h"

#include <hiredis/hiredis.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kembo::tracker::test {

namespace {

using namespace std::chrono_literals;

// A port the system just handed out and took back; redis-server takes it
// before another program is likely to.
std::uint16_t freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which makes bind pick a free one; getsockname then writes the chosen
    // port back into this structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Arrays are joined recursively, so a reply of "a" and 1 becomes "a 1" and an empty array becomes
// an empty string.
std::string textOf(const redisReply* reply)
{
    if (reply == nullptr)
        return "no reply";
    switch (reply->type)
    {
    case REDIS_REPLY_INTEGER:
        return std::to_string(reply->integer);
    case REDIS_REPLY_NIL:
        return "nil";
    case REDIS_REPLY_ARRAY:
    {
        std::string joined;
        for (std::size_t i = 0; i < reply->elements; ++i)
            joined += (i == 0 ? "" : " ") + textOf(reply->element[i]);
        return joined;
    }
    default:
        // Status, string and error replies all carry their text here. Using the length keeps zero
        // bytes inside a value.
        return std::string(reply->str, reply->len);
    }
}

} // namespace

RedisServer::RedisServer()
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/kembo-redis-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        throw std::runtime_error("cannot make a folder for redis-server");
    _folder = folder;
    _port = freeLoopbackPort();
    start();
}

RedisServer::~RedisServer()
{
    // The process goes before its folder, so that it is not still writing its log there. The error
    // code keeps remove_all from throwing out of the destructor.
    _process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

RedisServer& RedisServer::emptied()
{
    static RedisServer server;
    if (server.command({"FLUSHALL"}) != "OK")
        throw std::runtime_error("redis-server does not answer");
    return server;
}

RedisEndpoint RedisServer::endpoint() const
{
    // The url names no database, so the endpoint uses database 0.
    return *RedisEndpoint::parse(url());
}

std::string RedisServer::url() const
{
    return "redis://127.0.0.1:" + std::to_string(_port);
}

void RedisServer::kill()
{
    if (_process)
        _process->kill();
    _process.reset();
}

void RedisServer::start()
{
    _process = std::make_unique<kembo::test::ChildProcess>(
        std::vector<std::string>{"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(_port), "--dir", _folder,
                                 "--save", "", "--appendonly", "no", "--daemonize", "no", "--databases", "4"},
        kembo::test::ChildProcess::Output::files(_folder + "/redis.log"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stops early when the child has exited, for example because the port was taken, instead of
    // waiting out the ten seconds.
    while (std::chrono::steady_clock::now() < deadline && _process->running())
    {
        // Until the server listens, command() returns "no connection", which simply leads to
        // another try 20 ms later.
        if (command({"PING"}) == "PONG")
            return;
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("redis-server did not come up: " + _process->output() + _process->errors());
}

std::string RedisServer::command(const std::vector<std::string>& words) const
{
    const timeval limit{2, 0};
    redisContext* context = redisConnectWithTimeout("127.0.0.1", _port, limit);
    if (context == nullptr || context->err != 0)
    {
        // A failed connection usually still returns a context that holds the error, and it has to
        // be freed as well.
        redisFree(context);
        return "no connection";
    }
    // The pointers refer to the caller's strings, and the lengths let empty words or words with
    // spaces arrive unchanged.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& word : words)
    {
        argv.push_back(word.c_str());
        lengths.push_back(word.size());
    }
    auto* reply = static_cast<redisReply*>(redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    // The text is copied out before the reply that owns it is freed.
    const std::string text = textOf(reply);
    freeReplyObject(reply);
    redisFree(context);
    return text;
}

} // namespace kembo::tracker::test
