#include "support/InFlightClients.h"
#include "support/TestOrigin.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

using kembo::test::OriginResource;
using kembo::test::TestOrigin;

namespace {

struct Answer
{
    int status = 0;
    Poco::Net::HTTPResponse response;
    std::string body;
};

Answer fetch(const TestOrigin& origin, const std::string& path, const std::string& range = {},
             const std::string& method = Poco::Net::HTTPRequest::HTTP_GET, const std::string& ifRange = {})
{
    Poco::Net::HTTPClientSession session("127.0.0.1", origin.port());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!range.empty())
        request.set("Range", range);
    if (!ifRange.empty())
        request.set("If-Range", ifRange);
    session.sendRequest(request);
    Answer answer;
    std::istream& in = session.receiveResponse(answer.response);
    answer.status = answer.response.getStatus();
    Poco::StreamCopier::copyToString(in, answer.body);
    return answer;
}

OriginResource sized(std::uint64_t size)
{
    OriginResource r;
    r.size = size;
    return r;
}

TEST(TestOrigin, PatternIsDeterministicAndNotShiftInvariant)
{
    EXPECT_EQ(TestOrigin::content(1000, 64), TestOrigin::content(1000, 64));
    EXPECT_NE(TestOrigin::content(0, 64), TestOrigin::content(1, 64));
    EXPECT_EQ(static_cast<char>(TestOrigin::byteAt(5000000000ULL)), TestOrigin::content(5000000000ULL, 1)[0]);
}

TEST(TestOrigin, ServesWholePatternAndCountsRequests)
{
    TestOrigin origin;
    origin.setResource("/a.flv", sized(300000));
    const Answer answer = fetch(origin, "/a.flv?x=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.response.getContentLength64(), 300000);
    EXPECT_EQ(answer.response.get("Accept-Ranges"), "bytes");
    EXPECT_EQ(answer.response.getContentType(), "video/x-flv");
    EXPECT_EQ(answer.body, TestOrigin::content(0, 300000));
    EXPECT_EQ(fetch(origin, "/other").body.size(), 65536u); // default resource
    EXPECT_EQ(origin.requestCount(), 2u);
    EXPECT_EQ(origin.requestCount("/a.flv"), 1u);
    EXPECT_TRUE(origin.rangesSeen().empty());
    EXPECT_EQ(origin.lastHeaders().get("Host", ""), "127.0.0.1:" + std::to_string(origin.port()));
}

TEST(TestOrigin, RangeAnswers)
{
    struct Case
    {
        const char* name;
        std::function<void(OriginResource&)> set;
        std::string range;
        int status;
        std::string contentRange; // "" = none expected
        std::uint64_t bodyStart;
        std::uint64_t bodyLength;
    };
    const std::vector<Case> cases = {
        {"closed", [](OriginResource&) {}, "bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
        {"open", [](OriginResource&) {}, "bytes=900-", 206, "bytes 900-999/1000", 900, 100},
        {"end beyond size", [](OriginResource&) {}, "bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
        {"ignored", [](OriginResource& r) { r.honourRanges = false; }, "bytes=100-199", 200, "", 0, 1000},
        {"wrong start", [](OriginResource& r) { r.contentRangeShift = -1; }, "bytes=100-199", 206,
         "bytes 99-199/1000", 100, 100},
        {"no total", [](OriginResource& r) { r.sendLength = false; }, "bytes=100-199", 206, "bytes 100-199/*", 100,
         100},
        {"garbage", [](OriginResource&) {}, "bytes=a-b", 200, "", 0, 1000},
        {"start beyond size", [](OriginResource&) {}, "bytes=1000-", 416, "bytes */1000", 0, 0},
    };
    TestOrigin origin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginResource r = sized(1000);
        c.set(r);
        origin.setResource("/r", r);
        const Answer answer = fetch(origin, "/r", c.range);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.response.get("Content-Range", ""), c.contentRange);
        EXPECT_EQ(answer.body, TestOrigin::content(c.bodyStart, c.bodyLength));
        EXPECT_EQ(origin.rangesSeen().back(), c.range);
    }
    EXPECT_EQ(origin.rangesSeen().size(), cases.size());
}

TEST(TestOrigin, HeaderVariants)
{
    TestOrigin origin;
    OriginResource r = sized(5000);
    r.sendLength = false;
    r.acceptRanges = OriginResource::AcceptRanges::None;
    r.contentType = "";
    origin.setResource("/bare", r);
    Answer answer = fetch(origin, "/bare");
    EXPECT_FALSE(answer.response.hasContentLength());
    EXPECT_FALSE(answer.response.has("Accept-Ranges"));
    EXPECT_FALSE(answer.response.has("Content-Type"));
    EXPECT_EQ(answer.body, TestOrigin::content(0, 5000));

    r = sized(10);
    r.acceptRanges = OriginResource::AcceptRanges::Capitalised;
    r.contentType = "text/html; charset=gbk";
    origin.setResource("/page", r);
    answer = fetch(origin, "/page");
    EXPECT_EQ(answer.response.get("Accept-Ranges"), "Bytes");
    EXPECT_EQ(answer.response.getContentType(), "text/html; charset=gbk");

    answer = fetch(origin, "/page", {}, Poco::Net::HTTPRequest::HTTP_HEAD);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.empty());
}

TEST(TestOrigin, VersionsHaveTheirOwnBytesAndValidators)
{
    EXPECT_NE(TestOrigin::content(0, 64, 1), TestOrigin::content(0, 64, 0));
    EXPECT_EQ(TestOrigin::content(0, 64, 0), TestOrigin::content(0, 64));
    TestOrigin origin;
    OriginResource r = sized(5000);
    r.version = 2;
    r.entityTag = OriginResource::EntityTag::Strong;
    r.lastModified = true;
    origin.setResource("/v", r);
    Answer answer = fetch(origin, "/v");
    EXPECT_EQ(answer.body, TestOrigin::content(0, 5000, 2));
    EXPECT_EQ(answer.response.get("ETag", ""), "\"v2-5000\"");
    EXPECT_EQ(answer.response.get("Last-Modified", ""), "Thu, 01 Jan 2026 02:00:00 GMT");

    // "If-Range" naming this version keeps the range; another gets everything.
    EXPECT_EQ(fetch(origin, "/v", "bytes=100-", "GET", "\"v2-5000\"").status, 206);
    EXPECT_EQ(fetch(origin, "/v", "bytes=100-", "GET", "Thu, 01 Jan 2026 02:00:00 GMT").status, 206);
    answer = fetch(origin, "/v", "bytes=100-", "GET", "\"v1-5000\"");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, TestOrigin::content(0, 5000, 2));
    r.honourIfRange = false;
    origin.setResource("/v", r);
    EXPECT_EQ(fetch(origin, "/v", "bytes=100-", "GET", "\"v1-5000\"").status, 206);

    r.entityTag = OriginResource::EntityTag::Weak;
    r.lastModified = false;
    r.honourIfRange = true;
    origin.setResource("/v", r);
    EXPECT_EQ(fetch(origin, "/v").response.get("ETag", ""), "W/\"v2-5000\"");
    EXPECT_EQ(fetch(origin, "/v", "bytes=100-", "GET", "W/\"v2-5000\"").status, 200) << "a weak tag never matches";
}

TEST(TestOrigin, ChunkedAndEncodedBodies)
{
    TestOrigin origin;
    OriginResource r = sized(70000);
    r.chunked = true;
    origin.setResource("/chunked", r);
    Answer answer = fetch(origin, "/chunked");
    EXPECT_TRUE(answer.response.getChunkedTransferEncoding());
    EXPECT_FALSE(answer.response.hasContentLength());
    EXPECT_EQ(answer.body, TestOrigin::content(0, 70000));

    r = sized(100);
    r.contentEncoding = "gzip";
    origin.setResource("/gzip", r);
    answer = fetch(origin, "/gzip");
    EXPECT_EQ(answer.response.get("Content-Encoding", ""), "gzip");
    EXPECT_EQ(answer.body, TestOrigin::content(0, 100));
}

TEST(TestOrigin, StalledRangeHeadsLetOtherRequestsThrough)
{
    TestOrigin origin;
    OriginResource r = sized(5000);
    r.stallRangeHeads = true;
    origin.setResource("/heads", r);
    std::atomic<bool> rangeAnswered{false};
    std::thread ranged([&] {
        fetch(origin, "/heads", "bytes=10-");
        rangeAnswered = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (origin.rangesSeen().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(origin.rangesSeen().size(), 1u);
    EXPECT_EQ(fetch(origin, "/heads").body, TestOrigin::content(0, 5000));
    EXPECT_FALSE(rangeAnswered) << "the range request was answered before its head was let go";
    r.stallRangeHeads = false;
    origin.setResource("/heads", r);
    ranged.join();
    EXPECT_TRUE(rangeAnswered);
}

TEST(TestOrigin, RedirectChainsAndErrors)
{
    TestOrigin origin;
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        OriginResource hop;
        hop.redirectTo = "/next";
        hop.redirectStatus = status;
        origin.setResource("/first", hop);
        const Answer answer = fetch(origin, "/first");
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.response.get("Location"), origin.url("/next"));
    }
    for (int status : {404, 500}) {
        OriginResource r;
        r.status = status;
        origin.setResource("/bad", r);
        EXPECT_EQ(fetch(origin, "/bad").status, status);
    }
}

TEST(TestOrigin, EveryNthRequestFailsAndFixedBodies)
{
    TestOrigin origin;
    OriginResource flaky = sized(100);
    flaky.failEvery = 3;
    origin.setResource("/flaky", flaky);
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i)
        statuses.push_back(fetch(origin, "/flaky").status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 500, 200, 200, 500}));
    EXPECT_EQ(fetch(origin, "/other").status, 200) << "counted per path";

    OriginResource text;
    text.body = "1 127.0.0.1:8000\n";
    origin.setResource("/tracker", text);
    const Answer answer = fetch(origin, "/tracker", "bytes=5-");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, text.body);
    EXPECT_EQ(answer.response.getContentType(), "text/plain");
}

TEST(TestOrigin, DropsConnectionAfterBytes)
{
    TestOrigin origin;
    OriginResource r = sized(100000);
    r.dropAfter = 12345;
    origin.setResource("/drop", r);
    std::string body;
    try {
        body = fetch(origin, "/drop").body;
    } catch (const Poco::Exception&) {
        // Some client versions report the early end; the bytes received are what matters.
    }
    EXPECT_EQ(body, TestOrigin::content(0, 12345));
}

TEST(TestOrigin, StalledResponseGoesOnWhenOptionsChange)
{
    TestOrigin origin;
    OriginResource r = sized(3000);
    r.stallAfter = 1000;
    r.bytesPerSecond = 1000000;
    origin.setResource("/stall", r);
    Poco::Net::HTTPClientSession session("127.0.0.1", origin.port());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/stall", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string first(1000, '\0');
    ASSERT_TRUE(in.read(first.data(), 1000));
    EXPECT_EQ(first, TestOrigin::content(0, 1000));
    r.stallAfter = OriginResource::Never;
    origin.setResource("/stall", r);
    std::string rest;
    Poco::StreamCopier::copyToString(in, rest);
    EXPECT_EQ(rest, TestOrigin::content(1000, 2000));
}

TEST(TestOrigin, ThrottledResponseSpeedsUpWhenRateChanges)
{
    TestOrigin origin;
    OriginResource r = sized(2000000);
    r.bytesPerSecond = 1000;
    origin.setResource("/slow", r);
    Poco::Net::HTTPClientSession session("127.0.0.1", origin.port());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/slow", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string first(100, '\0');
    ASSERT_TRUE(in.read(first.data(), 100));
    r.bytesPerSecond = 0;
    origin.setResource("/slow", r);
    std::string rest;
    Poco::StreamCopier::copyToString(in, rest);
    EXPECT_EQ(first + rest, TestOrigin::content(0, 2000000));
}

TEST(TestOrigin, DestructorEndsStalledAndThrottledResponses)
{
    auto origin = std::make_unique<TestOrigin>();
    OriginResource stalled = sized(1000);
    stalled.stallBeforeHeaders = true;
    origin->setResource("/stalled", stalled);
    OriginResource slow = sized(10000000);
    slow.bytesPerSecond = 1000;
    origin->setResource("/slow", slow);
    std::atomic<int> ended = 0;
    auto client = [&](const std::string& path) {
        try {
            fetch(*origin, path);
        } catch (const Poco::Exception&) {
        }
        ++ended;
    };
    std::thread a(client, "/stalled");
    std::thread b(client, "/slow");
    while (origin->requestCount() < 2)
        std::this_thread::yield();
    origin.reset();
    a.join();
    b.join();
    EXPECT_EQ(ended, 2);
}

// Slow clients halfway through a head, clients that keep asking, and a
// response stalled before its head while the origin goes: the destructor
// cuts them all and returns once no response runs.
TEST(TestOrigin, DestructorCutsSlowClientsAndWaitsOutBusyOnes)
{
    auto origin = std::make_unique<TestOrigin>();
    OriginResource stalled = sized(1000);
    stalled.stallBeforeHeaders = true;
    origin->setResource("/stalled", stalled);
    kembo::test::InFlightClients stalledClient(origin->port(), 1, "GET /stalled HTTP/1.1\r\nHost: t\r\n\r\n", 0, "");
    kembo::test::InFlightClients clients(origin->port(), 3, "GET /x HTTP/1.1\r\nHo", 4, "/busy");
    ASSERT_TRUE(clients.busyWithin(std::chrono::seconds(30)));
    while (origin->requestCount("/stalled") < 1)
        std::this_thread::yield();
    origin.reset();
    EXPECT_EQ(stalledClient.slowClosedWithin(std::chrono::seconds(2)), 1);
    EXPECT_EQ(clients.slowClosedWithin(std::chrono::seconds(2)), 3);
    EXPECT_TRUE(clients.refused());
}

TEST(TestOrigin, FileMatchesComparesBytesAndLength)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kembo-origin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "data").string();
    std::string bytes = TestOrigin::content(0, 3000000);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_TRUE(TestOrigin::fileMatches(path, 3000000));
    EXPECT_FALSE(TestOrigin::fileMatches(path, 3000001));
    bytes[2500000] ^= 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const auto result = TestOrigin::fileMatches(path, 3000000);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("2500000"), std::string::npos);
    std::filesystem::remove_all(folder);
}

} // namespace
