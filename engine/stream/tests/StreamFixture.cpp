#include "StreamFixture.h"

#include "jobs/EngineSettings.h"
#include "support/LoopbackHosts.h"

#include <Poco/File.h>
#include <Poco/String.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace kembo::engine::test {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at offset "
                                         << (difference.first - actual.begin());
}

std::string CurlReply::header(const std::string& name) const
{
    std::istringstream lines(headers);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && Poco::icompare(line.substr(0, colon), name) == 0)
            return Poco::trim(line.substr(colon + 1));
    }
    return {};
}

void StreamFixture::SetUp()
{
    char pattern[] = "/tmp/kembo-stream-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    _folder = std::string(pattern) + "/";
    // Unless a test says otherwise, no broadcast or tracker traffic.
    std::ofstream(_folder + "Kembo.ini") << "[Download]\n" << _settingsLines << kembo::test::LoopbackHosts::iniLine();
    EngineSettings::instance().streamPort = 0;
    _boss = std::make_unique<Boss>(_folder, EngineSettings::instance());
    _data = EngineSettings::instance().data;
}

void StreamFixture::TearDown()
{
    _boss.reset();
    if (!_folder.empty())
        Poco::File(_folder).remove(true);
}

std::string StreamFixture::streamUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_boss->streamPort()) + path;
}

std::string StreamFixture::scratchPath(const std::string& stem)
{
    return _folder + stem + "-" + std::to_string(++_scratch);
}

std::vector<std::string> StreamFixture::curlArgs(const std::string& url, const std::string& bodyPath,
                                                 const std::vector<std::string>& extra) const
{
    std::vector<std::string> args = {"curl", "--silent", "--noproxy", "*", "--path-as-is", "--max-time", "120",
                                     "--output", bodyPath, "--dump-header", bodyPath + ".head"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    return args;
}

CurlReply StreamFixture::curl(const std::string& path, const std::vector<std::string>& extra)
{
    const std::string bodyPath = scratchPath("body");
    const std::optional<int> exitCode = ChildProcess::run(curlArgs(streamUrl(path), bodyPath, extra),
                                                          ChildProcess::Output::files(bodyPath + ".out"));
    return replyOf(bodyPath, exitCode);
}

CurlReply StreamFixture::replyOf(const std::string& bodyPath, std::optional<int> exitCode)
{
    CurlReply reply;
    reply.exitCode = exitCode;
    reply.headers = readFile(bodyPath + ".head");
    reply.body = readFile(bodyPath);
    std::istringstream statusLine(reply.headers);
    std::string version;
    statusLine >> version >> reply.status;
    return reply;
}

bool StreamFixture::eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool StreamFixture::available(const std::string& url, std::uint64_t bytes)
{
    return eventually([&] {
        const std::shared_ptr<Job> job = _boss->findJob(url);
        return job && job->availableLength() >= bytes;
    });
}

std::size_t StreamFixture::fileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

} // namespace kembo::engine::test
