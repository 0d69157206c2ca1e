#include "LoopbackServer.h"
#include "TempFolder.h"

#include "codec/Codec.h"
#include "service/AtomicFile.h"
#include "service/DebugTrace.h"
#include "service/WebFetch.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

using kembo::client::AtomicFile;
using kembo::client::DebugTrace;
using kembo::client::WebFetch;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

namespace {

LoopbackServer::Reply reply(int status, std::string body, std::string contentType = "text/plain")
{
    LoopbackServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

LoopbackServer::Reply redirect(int status, std::string location)
{
    LoopbackServer::Reply r = reply(status, "moved");
    r.location = std::move(location);
    return r;
}

// A port on which nothing listens: bound, then closed again.
std::string closedRoot()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const auto port = socket.address().port();
    socket.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

class WebFetchTest : public ::testing::Test
{
protected:
    void SetUp() override { DebugTrace::setFile(m_folder.path() + "Debug.txt"); }
    void TearDown() override { DebugTrace::setFile({}); }

    std::string trace() const
    {
        std::string text;
        AtomicFile::read(m_folder.path() + "Debug.txt", text);
        return text;
    }

    TempFolder m_folder;
    LoopbackServer m_server;
};

} // namespace

TEST_F(WebFetchTest, StatusAndBodyFollowTheResultTable)
{
    m_server.answer("/ok", reply(200, "OK\r\n"));
    m_server.answer("/gone", reply(404, "<html>missing page</html>", "text/html"));
    m_server.answer("/auth", reply(401, "who are you"));
    m_server.answer("/error", reply(500, "broken"));
    m_server.answer("/hop", redirect(302, m_server.root() + "ok"));
    m_server.answer("/see", redirect(303, "/ok"));
    m_server.answer("/nowhere", reply(302, "no location"));
    m_server.answer("/file", redirect(302, "file:///etc/passwd"));
    m_server.answer("/loop", redirect(301, "/loop"));
    struct Case
    {
        const char* path;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"ok", 200, "OK\r\n"},     {"gone", 404, "before"},    {"auth", 401, "before"},
        {"error", 500, "before"},  {"hop", 200, "OK\r\n"},     {"see", 200, "OK\r\n"},
        {"nowhere", 0, "before"},  {"file", 0, "before"},      {"loop", 0, "before"},
        {"unknown", 404, "before"},
    };
    for (const auto& c : cases) {
        std::string out = "before";
        EXPECT_EQ(WebFetch::fetch(m_server.root() + c.path, out), c.status) << c.path;
        EXPECT_EQ(out, c.out) << c.path;
    }
}

TEST_F(WebFetchTest, UnreachableServerGivesZeroAfterOneRetry)
{
    std::string out = "kept";
    EXPECT_EQ(WebFetch::fetch(closedRoot() + "user/login.asp", out), 0);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(WebFetch::fetch("not a url at all", out), 0);
    EXPECT_EQ(out, "kept");
}

TEST_F(WebFetchTest, ConsecutiveFetchesUseConsecutiveAgentNumbers)
{
    m_server.answer("/ok", reply(200, "OK"));
    std::string out;
    ASSERT_EQ(WebFetch::fetch(m_server.root() + "ok", out), 200);
    ASSERT_EQ(WebFetch::fetch(m_server.root() + "ok", out), 200);
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string prefix = "KemboSession";
    ASSERT_EQ(requests[0].userAgent.rfind(prefix, 0), 0u) << requests[0].userAgent;
    const int first = std::stoi(requests[0].userAgent.substr(prefix.size()));
    EXPECT_EQ(requests[1].userAgent, prefix + std::to_string(first + 1));
}

TEST_F(WebFetchTest, CodecBodySplitAcrossReadsArrivesIntact)
{
    // 10238 ASCII bytes, then a double-byte character across byte 10239.
    const std::string text = std::string(10238, 'a') + "中文结尾";
    auto body = reply(200, kembo::platform::Codec("GBK").fromUtf8(text), "text/xml");
    body.firstPart = 10239;
    m_server.answer("/list", body);
    std::string out;
    ASSERT_EQ(WebFetch::fetch(m_server.root() + "list", out), 200);
    EXPECT_EQ(out, text);
    EXPECT_EQ(trace().find("从Kembo服务器返回"), std::string::npos);
}

TEST_F(WebFetchTest, AnswersAreDecodedByTheirLabelsAsBrowsersDo)
{
    const kembo::platform::Codec gbk("GBK");
    m_server.answer("/utf8", reply(200, "<a>中文</a>", "text/xml; charset=UTF-8"));
    m_server.answer("/gb2312", reply(200, gbk.fromUtf8("朱镕基"), "text/plain; charset=\"gb2312\""));
    m_server.answer("/latin", reply(200, gbk.fromUtf8("中国"), "text/html; charset=ISO-8859-1"));
    m_server.answer("/bogus", reply(200, "\xD6\xD0", "text/plain; charset=no-such"));
    const std::pair<const char*, const char*> cases[] = {
        {"utf8", "<a>中文</a>"}, {"gb2312", "朱镕基"}, {"latin", "中国"}, {"bogus", "中"}};
    for (const auto& [path, text] : cases) {
        std::string out;
        ASSERT_EQ(WebFetch::fetch(m_server.root() + path, out), 200) << path;
        EXPECT_EQ(out, text) << path;
    }
}

TEST_F(WebFetchTest, DefaultLimitsAreFifteenSecondsAndThirtyTwoMebibytes)
{
    const WebFetch::Limits limits;
    EXPECT_EQ(limits.total, std::chrono::seconds(15));
    EXPECT_EQ(limits.bodyBytes, 32u * 1024 * 1024);
}

TEST_F(WebFetchTest, SilentPortalEndsTheFetchAtTheTimeLimit)
{
    // Accepted by the kernel, never answered.
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string silentRoot = "http://127.0.0.1:" + std::to_string(silent.address().port()) + "/";
    auto stalled = reply(200, std::string(4096, 'x'));
    stalled.firstPart = 100;
    stalled.stall = true;
    m_server.answer("/stalled", stalled);

    const WebFetch::Limits limits{std::chrono::milliseconds(300), 1024 * 1024};
    for (const std::string& address : {silentRoot + "user/login.asp", m_server.root() + "stalled"}) {
        std::string out = "kept";
        const auto result = WebFetch::fetchWithin(address, out, limits);
        EXPECT_EQ(result.status, 0) << address;
        EXPECT_EQ(result.failure, WebFetch::Failure::TimeLimit) << address;
        EXPECT_EQ(out, "kept");
    }
    EXPECT_NE(trace().find("从Kembo服务器没有得到应答：超过时间限制（300毫秒）\r\n"), std::string::npos) << trace();
}

TEST_F(WebFetchTest, BodiesBeyondTheSizeLimitAreRefused)
{
    constexpr std::size_t Limit = 16 * 1024;
    auto runaway = reply(200, std::string(4 * Limit, 'x'));
    runaway.chunked = true;
    runaway.firstPart = Limit / 2;
    m_server.answer("/runaway", runaway);
    m_server.answer("/declared", reply(200, std::string(Limit + 1, 'x')));
    auto exact = reply(200, std::string(Limit, 'x'));
    exact.chunked = true;
    m_server.answer("/exact", exact);

    const WebFetch::Limits limits{std::chrono::seconds(15), Limit};
    for (const char* path : {"runaway", "declared"}) {
        std::string out = "kept";
        const auto result = WebFetch::fetchWithin(m_server.root() + path, out, limits);
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.failure, WebFetch::Failure::SizeLimit) << path;
        EXPECT_EQ(out, "kept") << path;
    }
    std::string out;
    const auto result = WebFetch::fetchWithin(m_server.root() + "exact", out, limits);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.failure, WebFetch::Failure::None);
    EXPECT_EQ(out.size(), Limit);
    EXPECT_NE(trace().find("从Kembo服务器没有得到应答：应答超过大小限制（16384字节）\r\n"), std::string::npos) << trace();
}

TEST_F(WebFetchTest, FailuresTellTheirReason)
{
    const WebFetch::Limits limits;
    std::string out;
    EXPECT_EQ(WebFetch::fetchWithin(closedRoot(), out, limits).failure, WebFetch::Failure::NoConnection);
    m_server.answer("/nowhere", reply(302, "no location"));
    EXPECT_EQ(WebFetch::fetchWithin(m_server.root() + "nowhere", out, limits).failure,
              WebFetch::Failure::BadTransfer);
    m_server.answer("/gone", reply(404, "missing"));
    const auto gone = WebFetch::fetchWithin(m_server.root() + "gone", out, limits);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.failure, WebFetch::Failure::None);
    EXPECT_NE(trace().find("从Kembo服务器没有得到应答：连接失败\r\n"), std::string::npos) << trace();
}

TEST_F(WebFetchTest, AddressCharactersBeyondAsciiGoOutAsCodecBytes)
{
    m_server.answer("/user/suser.asp", reply(200, "<FriendLists/>"));
    std::string out;
    ASSERT_EQ(WebFetch::fetch(m_server.root() + "user/suser.asp?userNickName=小明 A&page=1", out), 200);
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].target, "/user/suser.asp?userNickName=%D0%A1%C3%F7%20A&page=1");
}

TEST_F(WebFetchTest, TraceMasksPasswordsAndKeepsShortAnswers)
{
    m_server.answer("/user/login.asp",
                    reply(200, kembo::platform::Codec("GBK").fromUtf8("OK\r\n小明\r\n1001\r\n")));
    std::string out;
    ASSERT_EQ(WebFetch::fetch(m_server.root() + "user/login.asp?username=ming&passwd=s3cret&x=1", out), 200);
    const std::string text = trace();
    EXPECT_NE(text.find("向Kembo服务器发送：" + m_server.root()
                        + "user/login.asp?username=ming&passwd=******&x=1\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("从Kembo服务器返回：\r\nOK\r\n小明\r\n1001\r\n\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

TEST(WebFetchMaskTest, MasksOnlyPasswordValues)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a?passwd=x", "http://h/a?passwd=******"},
        {"http://h/a?Email=e&password=p%26q&City=c", "http://h/a?Email=e&password=******&City=c"},
        {"http://h/a?PassWord=p", "http://h/a?PassWord=******"},
        {"http://h/a?passwdx=p&mypasswd=q", "http://h/a?passwdx=p&mypasswd=q"},
        {"http://h/password", "http://h/password"},
        {"http://h/a?passwd", "http://h/a?passwd"},
    };
    for (const auto& [address, masked] : cases)
        EXPECT_EQ(WebFetch::maskSecrets(address), masked);
}

TEST(NetworkAliveTest, OnlyUpRunningNonLoopbackInterfacesWithAnAddressCount)
{
    sockaddr_in inet{};
    inet.sin_family = AF_INET;
    sockaddr packet{};
    packet.sa_family = AF_PACKET;
    struct Case
    {
        unsigned flags;
        sockaddr* address;
        bool alive;
    };
    const Case cases[] = {
        {IFF_UP | IFF_RUNNING, reinterpret_cast<sockaddr*>(&inet), true},
        {IFF_UP | IFF_RUNNING | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&inet), false},
        {IFF_UP, reinterpret_cast<sockaddr*>(&inet), false},
        {IFF_RUNNING, reinterpret_cast<sockaddr*>(&inet), false},
        {IFF_UP | IFF_RUNNING, nullptr, false},
        {IFF_UP | IFF_RUNNING, &packet, false},
    };
    for (const auto& c : cases) {
        ifaddrs entry{};
        entry.ifa_flags = c.flags;
        entry.ifa_addr = c.address;
        EXPECT_EQ(WebFetch::anyInterfaceAlive(&entry), c.alive) << c.flags;
    }
    EXPECT_FALSE(WebFetch::anyInterfaceAlive(nullptr));
}
