#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

namespace {

const std::string Name = "0123456789abcdef0123456789abcdef.flv";
const std::string Id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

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
        if (reaped)
            return;
        Poco::Process::kill(program);
        program.wait();
    }
};

} // namespace

// The program itself: flags, one log line per request, a clean stop on a signal.
TEST(TrackerProgram, ServesLogsEachRequestAndStopsOnSignal)
{
    Poco::Pipe errors;
    Poco::ProcessHandle program = Poco::Process::launch(KEMBO_TRACKER_PROGRAM, {"--port", "0", "--ttl", "60"}, nullptr, nullptr, &errors);
    Reaper reaper{program};
    Poco::PipeInputStream log(errors);
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    const std::string marker = "listening on 127.0.0.1:";
    const std::size_t at = line.find(marker);
    ASSERT_NE(at, std::string::npos) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(at + marker.size())));

    const std::string announce = "/+" + Name + "@" + Id + "@127.0.0.1:8000";
    const std::string query = "/?" + Name + "@" + Id + "@127.0.0.1:8001";
    EXPECT_EQ(get(port, announce), "200 OK\n");
    EXPECT_EQ(get(port, query), "200 1\n127.0.0.1:8000\n");
    EXPECT_EQ(get(port, "/+\x01garbage"), "400 ");
    for (const std::string& expected : {announce + " 200", query + " 200", std::string("/+?garbage 400")})
    {
        ASSERT_TRUE(std::getline(log, line));
        EXPECT_NE(line.find("Tracker: 127.0.0.1 GET " + expected), std::string::npos) << line;
    }

    Poco::Process::requestTermination(program.id());
    EXPECT_EQ(program.wait(), 0);
    reaper.reaped = true;
}
