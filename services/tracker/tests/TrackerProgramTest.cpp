/*
 * Runs the built tracker program as a child process and checks it from outside, through HTTP
 * answers, log lines and the exit status. Both tests start it on port 0 and learn the real port
 * from the "listening on" line, which main logs once the server exists. The first then compares
 * the log request by request, while the second takes Redis away and brings it back.
 */
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include "RedisServer.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

const std::string Name = "0123456789abcdef0123456789abcdef.flv";
const std::string Id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// Opens a new connection for each call and returns the status and the body with a space between,
// so an empty body leaves a trailing space, as in "400 ".
std::string get(std::uint16_t port, const std::string& target)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request("GET", target, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string text;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
    return std::to_string(response.getStatus()) + " " + text;
}

// Kills the program when a failed assertion leaves the test early.
struct Reaper
{
    Poco::ProcessHandle& program;
    bool reaped = false;

    ~Reaper()
    {
        // After a successful wait the process id may already belong to another process, so it must
        // not be killed again.
        if (reaped)
            return;
        Poco::Process::kill(program);
        // Collects the exit status, so that no zombie is left behind.
        program.wait();
    }
};

} // namespace

// The program itself: flags, one log line per request, a clean stop on a signal.
TEST(TrackerProgram, ServesLogsEachRequestAndStopsOnSignal)
{
    Poco::Pipe errors;
    // Only the error stream is piped, because the log goes to std::cerr.
    Poco::ProcessHandle program = Poco::Process::launch(KEMBO_TRACKER_PROGRAM, {"--port", "0", "--ttl", "60"}, nullptr, nullptr, &errors);
    Reaper reaper{program};
    Poco::PipeInputStream log(errors);
    std::string line;
    // Blocks until the first log line, which also means that the server is ready for requests.
    ASSERT_TRUE(std::getline(log, line));
    const std::string marker = "listening on 127.0.0.1:";
    const std::size_t at = line.find(marker);
    ASSERT_NE(at, std::string::npos) << line;
    // stoi stops at the first character that is not a digit, here the semicolon after the port.
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(at + marker.size())));

    const std::string announce = "/+" + Name + "@" + Id + "@127.0.0.1:8000";
    const std::string query = "/?" + Name + "@" + Id + "@127.0.0.1:8001";
    EXPECT_EQ(get(port, announce), "200 OK\n");
    EXPECT_EQ(get(port, query), "200 1\n127.0.0.1:8000\n");
    // The hex escape ends before the "g", so the target holds one control character. The log is
    // expected to show it as "?", which keeps raw control bytes out of the line.
    EXPECT_EQ(get(port, "/+\x01garbage"), "400 ");
    for (const std::string& expected : {announce + " 200", query + " 200", std::string("/+?garbage 400")})
    {
        ASSERT_TRUE(std::getline(log, line));
        EXPECT_NE(line.find("Tracker: 127.0.0.1 GET " + expected), std::string::npos) << line;
    }

    // Poco sends SIGINT here, which main takes from sigwait before it returns 0.
    Poco::Process::requestTermination(program.id());
    EXPECT_EQ(program.wait(), 0);
    reaper.reaped = true;
}

// On a Redis that goes away and comes back: 503 meanwhile, and one log line
// for the loss and one for the return, however many requests came between.
TEST(TrackerProgram, SaysOnceThatItsStoreIsGoneAndOnceThatItIsBack)
{
    // A server of its own and not the shared one, since this test kills it.
    kembo::tracker::test::RedisServer redis;
    char folder[] = "/tmp/kembo-tracker-log-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/tracker";
    kembo::test::ChildProcess program({KEMBO_TRACKER_PROGRAM, "--port", "0", "--store", redis.url()},
                                      kembo::test::ChildProcess::Output::files(log));
    std::uint16_t port = 0;
    const std::string marker = "listening on 127.0.0.1:";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log goes to a file, so it is read again every 20 ms until the port appears or ten
    // seconds have passed.
    while (port == 0 && std::chrono::steady_clock::now() < deadline)
    {
        const std::string errors = program.errors();
        const std::size_t at = errors.find(marker);
        if (at != std::string::npos)
            port = static_cast<std::uint16_t>(std::stoi(errors.substr(at + marker.size())));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(port, 0) << program.errors();
    EXPECT_EQ(get(port, "/+" + Name + "@" + Id + "@127.0.0.1:8000"), "200 OK\n");
    redis.kill();
    // Three failing requests, so that a tracker logging the loss on each of them would be caught
    // by the count below.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(port, "/?" + Name + "@" + Id + "@127.0.0.1"), "503 ");
    redis.start();
    std::string answer;
    const auto back = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The tracker may need a moment to reconnect, so other answers are tolerated until the
    // deadline. The expected count is 0 because the restarted Redis is empty and the earlier
    // announcement is lost.
    while (std::chrono::steady_clock::now() < back && (answer = get(port, "/?" + Name + "@" + Id + "@127.0.0.1")) != "200 0\n")
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answer, "200 0\n");
    // The log is read only after the program has ended, so the counts cover everything it wrote.
    EXPECT_EQ(program.terminate(std::chrono::seconds(10)), 0);
    const std::string errors = program.errors();
    const auto count = [&errors](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("unavailable"), 1u) << errors;
    EXPECT_EQ(count("reachable again"), 1u) << errors;
    std::filesystem::remove_all(folder);
}
