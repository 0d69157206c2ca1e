#include "TrackerServer.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

using kembo::tracker::TrackerOptions;
using kembo::tracker::TrackerServer;

namespace {

const std::string Name = "0123456789abcdef0123456789abcdef.flv";
const std::string Id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
const std::string OtherId = "7ca7b810-9dad-11d1-80b4-00c04fd430c8";

TrackerOptions onLoopback()
{
    TrackerOptions options;
    options.bind = "127.0.0.1";
    options.port = 0;
    options.logLevel = "none";
    return options;
}

// "status body" of one GET, the request target sent as it is.
std::string get(const TrackerServer& server, const std::string& target, const std::string& method = "GET")
{
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
    Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    std::string text;
    Poco::StreamCopier::copyToString(body, text);
    return std::to_string(response.getStatus()) + " " + text;
}

std::string target(char op, const std::string& id, const std::string& address)
{
    return std::string("/") + op + Name + "@" + id + "@" + address;
}

} // namespace

TEST(TrackerServer, KeepsAnnouncementsOfEnginesThatSpeakForThemselves)
{
    TrackerServer server(onLoopback());
    const std::pair<std::string, std::string> steps[] = {
        {target('?', Id, "127.0.0.1:8000"), "200 0\n"},
        {target('+', Id, "127.0.0.1:8000"), "200 OK\n"},
        {target('+', OtherId, "127.0.0.1:8001"), "200 OK\n"},
        // another machine's address, announced from here: refused
        {target('+', Id, "10.1.2.3:8000"), "403 "},
        {target('?', Id, "127.0.0.1"), "200 2\n127.0.0.1:8000\n127.0.0.1:8001\n"},
        // a different engine may not withdraw an entry it did not announce
        {target('-', OtherId, "127.0.0.1:8000"), "404 "},
        {target('-', Id, "10.1.2.3:8000"), "403 "},
        {target('?', Id, "127.0.0.1:8000"), "200 2\n127.0.0.1:8000\n127.0.0.1:8001\n"},
        {target('-', Id, "127.0.0.1:8000"), "200 OK\n"},
        {target('?', Id, "127.0.0.1:8000"), "200 1\n127.0.0.1:8001\n"},
        // malformed requests change nothing
        {"/+" + Name + "@" + Id, "400 "},
        {"/+" + Name + "@" + Id + "@127.0.0.1:99999", "400 "},
        {"/-" + Name + "@" + OtherId + "@127.0.0.1:8001@", "400 "},
        {"/?x", "400 "},
        {"/", "400 "},
        {target('?', Id, "127.0.0.1:8000"), "200 1\n127.0.0.1:8001\n"},
    };
    for (const auto& [request, expected] : steps)
        EXPECT_EQ(get(server, request), expected) << request;
    EXPECT_EQ(get(server, target('+', Id, "127.0.0.1:8002"), "POST"), "405 ");
    EXPECT_EQ(get(server, target('?', Id, "127.0.0.1:8000")), "200 1\n127.0.0.1:8001\n");
}

TEST(TrackerServer, TakesForwardedRequestsFromTrustedProxiesAsTheyCome)
{
    TrackerOptions options = onLoopback();
    options.trustedProxies = {"127.0.0.1"};
    TrackerServer server(options);
    EXPECT_EQ(get(server, target('+', Id, "10.1.2.3:8000")), "200 OK\n");
    EXPECT_EQ(get(server, target('?', Id, "10.9.9.9:8000")), "200 1\n10.1.2.3:8000\n");
    EXPECT_EQ(get(server, target('-', OtherId, "10.1.2.3:8000")), "404 ");
    EXPECT_EQ(get(server, target('-', Id, "10.1.2.3:8000")), "200 OK\n");
    EXPECT_EQ(get(server, target('?', Id, "10.9.9.9:8000")), "200 0\n");
}

TEST(TrackerServer, RefusesAnnouncementsBeyondItsBounds)
{
    TrackerOptions options = onLoopback();
    options.maxPerName = 1;
    TrackerServer server(options);
    EXPECT_EQ(get(server, target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server, target('+', OtherId, "127.0.0.1:8001")), "503 ");
    EXPECT_EQ(get(server, target('+', Id, "127.0.0.1:8000")), "200 OK\n");
    EXPECT_EQ(get(server, target('?', Id, "127.0.0.1")), "200 1\n127.0.0.1:8000\n");
}
