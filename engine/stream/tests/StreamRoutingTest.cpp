#include "StreamFixture.h"

#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"

#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <fstream>
#include <unistd.h>

namespace kembo::engine::test {

namespace {

std::string pattern(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

class StreamRoutingTest : public StreamFixture
{
protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        _name = DataName::of("http://origin.invalid/videos/finished.flv");
        _content = pattern(1000);
        std::ofstream(_data + _name, std::ios::binary) << _content;
    }

    std::string _name;
    std::string _content;
};

struct Case
{
    std::vector<std::string> curlOptions;
    int status;
    std::string contentRange; ///< expected "Content-Range"; empty: none
    std::size_t bodyStart;    ///< the body is _content[bodyStart, bodyEnd)
    std::size_t bodyEnd;
};

} // namespace

TEST_F(StreamRoutingTest, ServesFinishedFileWithoutJobAndHonoursRanges)
{
    ASSERT_EQ(_boss->findJob(_name), nullptr);
    const Case cases[] = {
        {{}, 200, "", 0, 1000},
        {{"--header", "Range: bytes=100-"}, 206, "bytes 100-999/1000", 100, 1000},
        {{"--header", "Range: bytes=0-999"}, 206, "bytes 0-999/1000", 0, 1000},
        {{"--header", "Range: bytes=10-19"}, 206, "bytes 10-19/1000", 10, 20},
        {{"--header", "Range: bytes=0-0"}, 206, "bytes 0-999/1000", 0, 1000},
        {{"--header", "range: bytes=999-"}, 206, "bytes 999-999/1000", 999, 1000},
        {{"--header", "Range: bytes=0-1000"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=-500"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=500-100"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=1000-"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=0-1,5-9"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=oops"}, 400, "", 0, 0},
        {{"--header", "Range: 0-9"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=99999999999999999999999-"}, 400, "", 0, 0},
        {{"--header", "Range: bytes=0-99999999999999999999999"}, 400, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        const CurlReply reply = curl("/" + _name, c.curlOptions);
        const std::string label = c.curlOptions.empty() ? "no range" : c.curlOptions.back();
        EXPECT_EQ(reply.exitCode, 0) << label;
        EXPECT_EQ(reply.status, c.status) << label;
        EXPECT_EQ(reply.header("Content-Range"), c.contentRange) << label;
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.bodyEnd - c.bodyStart)) << label;
        EXPECT_TRUE(sameBytes(reply.body, _content.substr(c.bodyStart, c.bodyEnd - c.bodyStart))) << label;
        if (c.status != 400)
        {
            EXPECT_EQ(reply.header("Content-Type"), "video/x-flv") << label;
            EXPECT_EQ(reply.header("Accept-Ranges"), "bytes") << label;
        }
    }
}

TEST_F(StreamRoutingTest, AnswersPathsAndMethodsOutsideTheContract)
{
    const std::string hex = _name.substr(0, 32);
    std::string upperHex = hex;
    for (char& c : upperHex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"/"}, 400},
        {{"/", "--head"}, 400},
        {{"/", "--request", "POST"}, 400},
        {{"/" + _name, "--head"}, 501},
        {{"/" + _name, "--request", "POST"}, 501},
        {{"/" + _name, "--request", "DELETE"}, 501},
        {{"/x"}, 404},
        {{"/" + upperHex + ".flv"}, 404},
        {{"/" + _name + "?start=0"}, 404},
        {{"/" + _name + "x"}, 404},
        {{"/" + hex + ".flvxx"}, 404},
        {{"/" + hex + ".mp4"}, 404},
        {{"/../" + _name}, 404},
        {{"/" + hex + "/../" + _name}, 404},
        {{"/../../../../etc/passwd"}, 404},
        {{"/%2e%2e%2fKembo.ini"}, 404},
        {{"/" + hex + ".%2f"}, 404},
        {{"/" + hex + "%2f" + _name}, 404},
        {{"/data/" + _name}, 404},
        {{"/" + std::string(4000, 'a')}, 404},
    };
    for (const auto& [arguments, status] : cases)
    {
        std::vector<std::string> options(arguments.begin() + 1, arguments.end());
        const CurlReply reply = curl(arguments.front(), options);
        EXPECT_EQ(reply.status, status) << arguments.front();
        // With --head curl writes the head where the body would go.
        const bool head = !options.empty() && options.front() == "--head";
        EXPECT_TRUE(head || reply.body.empty()) << arguments.front();
    }
}

TEST_F(StreamRoutingTest, ServesOnlyRegularFilesOfTheDataFolder)
{
    const std::string base = "0123456789abcdef0123456789abcdef";
    Poco::File(_data + base + ".dir").createDirectories();
    std::ofstream(_folder + "outside.flv") << "secret";
    ASSERT_EQ(::symlink((_folder + "outside.flv").c_str(), (_data + base + ".lnk").c_str()), 0);
    std::ofstream(_data + base + ".FLV") << "upper";
    std::ofstream(_data + base + ".mkv") << "matroska";
    std::ofstream(_data + base + ".txt");

    struct FileCase
    {
        std::string name;
        int status;
        std::string contentType;
        std::string body;
    };
    const FileCase cases[] = {
        {base + ".dir", 404, "", ""},
        {base + ".lnk", 404, "", ""},
        {base + ".nope", 404, "", ""},
        {base + ".FLV", 200, "video/x-flv", "upper"},
        {base + ".mkv", 200, "text/plain", "matroska"},
        {base + ".txt", 200, "text/plain", ""},
    };
    for (const FileCase& c : cases)
    {
        const CurlReply reply = curl("/" + c.name);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        if (c.status == 200)
        {
            EXPECT_EQ(reply.header("Content-Type"), c.contentType) << c.name;
            EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size())) << c.name;
        }
    }
}

TEST_F(StreamRoutingTest, KeepsConnectionsAliveAcrossRequests)
{
    const std::string url = streamUrl("/" + _name);
    const std::string bodyPath = scratchPath("twice");
    // Two transfers in one curl run; the second reuses the connection.
    const std::optional<int> exitCode = ChildProcess::run(
        {"curl", "--silent", "--noproxy", "*", "--output", bodyPath, "--header", "Range: bytes=0-9", url,
         "--output", bodyPath + ".2", "--write-out", "%{num_connects}\n", url},
        ChildProcess::Output::files(bodyPath + ".out"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(readFile(bodyPath), _content.substr(0, 10));
    EXPECT_EQ(readFile(bodyPath + ".2"), _content.substr(0, 10));
    EXPECT_EQ(readFile(bodyPath + ".out"), "1\n0\n");
}

TEST(StreamServerPort, MovesUpFromATakenPort)
{
    char pattern[] = "/tmp/kembo-stream-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    std::ofstream(folder + "Kembo.ini") << "[Download]\nP2P=0\n";
    Poco::Net::ServerSocket taken(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::uint16_t takenPort = taken.address().port();
    ASSERT_LT(takenPort, 65535);
    EngineSettings::instance().streamPort = takenPort;
    {
        Boss boss(folder, EngineSettings::instance());
        EXPECT_GT(boss.streamPort(), takenPort);
        EXPECT_EQ(EngineSettings::instance().streamPort, boss.streamPort());
        const std::string bodyPath = folder + "root";
        const std::optional<int> exitCode = ChildProcess::run(
            {"curl", "--silent", "--noproxy", "*", "--output", bodyPath, "--write-out", "%{http_code}",
             "http://127.0.0.1:" + std::to_string(boss.streamPort()) + "/"},
            ChildProcess::Output::files(bodyPath + ".out"));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(readFile(bodyPath + ".out"), "400");
    }
    Poco::File(folder).remove(true);
}

} // namespace kembo::engine::test
