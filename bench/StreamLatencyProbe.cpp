#include "StreamLatencyProbe.h"

#include "jobs/Boss.h"
#include "jobs/EngineSettings.h"
#include "jobs/Job.h"
#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace kembo::bench {

using kembo::engine::Boss;
using kembo::engine::EngineSettings;
using kembo::engine::Job;
using kembo::test::OriginResource;
using kembo::test::TestOrigin;

namespace {

constexpr auto SamplerPeriod = std::chrono::milliseconds(1);

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// A fresh program folder under /tmp whose settings keep the engine quiet
/// (no peer exchange; tracker reports to a closed loopback port), removed
/// with its content at the end.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        char pattern[] = "/tmp/kembo-bench-latency-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw Poco::CreateFileException("temporary folder", pattern);
        _path = std::string(pattern) + "/";
        std::ofstream(_path + "Kembo.ini") << "[Download]\nP2P=0\nTracker=127.0.0.1:9\n"
                                           << kembo::test::LoopbackHosts::iniLine();
    }
    ~ProgramFolder()
    {
        try
        {
            Poco::File(_path).remove(true);
        }
        catch (const Poco::Exception&)
        {
            // A folder left in /tmp is no reason to lose the figures.
        }
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

/// First time each checkpoint was reached by a growing count; filled by one
/// thread, read by another only after that thread was joined.
class Crossings
{
public:
    explicit Crossings(const std::vector<std::uint64_t>& checkpoints)
        : _checkpoints(checkpoints)
        , _times(checkpoints.size())
    {
    }

    void reached(std::uint64_t count, std::chrono::steady_clock::time_point now)
    {
        while (_next < _checkpoints.size() && _checkpoints[_next] <= count)
            _times[_next++] = now;
    }

    bool allReached() const { return _next == _checkpoints.size(); }
    std::size_t size() const { return _next; }
    std::chrono::steady_clock::time_point at(std::size_t index) const { return _times[index]; }

private:
    const std::vector<std::uint64_t>& _checkpoints;
    std::vector<std::chrono::steady_clock::time_point> _times;
    std::size_t _next = 0;
};

struct SamplerGaps
{
    double meanMs = 0;
    double maxMs = 0;
};

// Looks at the job until every checkpoint is held or the stop is requested.
SamplerGaps sample(std::stop_token stop, const Job& job, Crossings& stored)
{
    SamplerGaps gaps;
    std::uint64_t looks = 0;
    auto previous = std::chrono::steady_clock::now();
    const auto first = previous;
    while (!stop.stop_requested() && !stored.allReached())
    {
        const auto now = std::chrono::steady_clock::now();
        stored.reached(job.availableLength(), now);
        gaps.maxMs = std::max(gaps.maxMs, millisecondsBetween(previous, now));
        previous = now;
        ++looks;
        std::this_thread::sleep_for(SamplerPeriod);
    }
    if (looks > 1)
        gaps.meanMs = millisecondsBetween(first, previous) / static_cast<double>(looks - 1);
    return gaps;
}

// Reads the whole stream as it comes, one socket read at a time, and checks
// every byte against the origin's pattern. Empty when all is well.
std::string readStream(std::uint16_t port, const std::string& name, std::uint64_t size, std::chrono::seconds limit,
                       Crossings& sent)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    session.setTimeout(Poco::Timespan(limit.count(), 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/" + name, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
        return "stream server answered " + std::to_string(response.getStatus());
    if (response.getContentLength64() != static_cast<std::streamsize>(size))
        return "stream server announced " + std::to_string(response.getContentLength64()) + " bytes";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<char> buffer(65536);
    std::uint64_t received = 0;
    // peek waits for the next socket read; readsome then takes only what that
    // read brought, so a checkpoint is timed when its byte arrives.
    while (body.peek() != std::char_traits<char>::eof())
    {
        const std::size_t count = static_cast<std::size_t>(body.readsome(buffer.data(), static_cast<std::streamsize>(buffer.size())));
        const auto now = std::chrono::steady_clock::now();
        if (received + count > size)
            return "more than " + std::to_string(size) + " bytes received";
        if (TestOrigin::content(received, count).compare(0, count, buffer.data(), count) != 0)
            return "bytes differ from the origin's within [" + std::to_string(received) + ", " +
                   std::to_string(received + count) + ")";
        received += count;
        sent.reached(received, now);
        if (now > deadline)
            return "stream not complete after " + std::to_string(limit.count()) + " s";
    }
    if (received != size)
        return "stream ended after " + std::to_string(received) + " of " + std::to_string(size) + " bytes";
    return {};
}

} // namespace

StreamLatencyProbe::StreamLatencyProbe(const Options& options)
    : _options(options)
{
}

StreamLatencyResult StreamLatencyProbe::run()
{
    try
    {
        const ProgramFolder folder;
        return measure(folder.path());
    }
    catch (const Poco::Exception& error)
    {
        StreamLatencyResult result;
        result.failure = error.displayText();
        return result;
    }
    catch (const std::exception& error)
    {
        StreamLatencyResult result;
        result.failure = error.what();
        return result;
    }
}

std::vector<std::uint64_t> StreamLatencyProbe::checkpoints() const
{
    std::vector<std::uint64_t> offsets;
    const std::uint64_t step = std::max<std::uint64_t>(_options.step, 1);
    for (std::uint64_t offset = step; offset < _options.size; offset += step)
        offsets.push_back(offset);
    offsets.push_back(_options.size);
    return offsets;
}

StreamLatencyResult StreamLatencyProbe::measure(const std::string& programFolder)
{
    StreamLatencyResult result;
    TestOrigin origin;
    OriginResource resource;
    resource.size = _options.size;
    resource.bytesPerSecond = _options.bytesPerSecond;
    resource.acceptRanges = _options.ranges ? OriginResource::AcceptRanges::Bytes : OriginResource::AcceptRanges::None;
    resource.keepAlive = true;
    origin.setResource("/clips/latency.flv", resource);
    const std::string url = origin.url("/clips/latency.flv");

    EngineSettings::instance().streamPort = 0;
    Boss boss(programFolder, EngineSettings::instance());
    const auto started = Clock::now();
    if (!boss.play(url))
    {
        result.failure = "the engine did not start the job";
        return result;
    }
    const std::shared_ptr<Job> job = boss.findJob(url);
    if (!job)
    {
        result.failure = "the engine holds no job for " + url;
        return result;
    }

    const std::vector<std::uint64_t> offsets = checkpoints();
    Crossings stored(offsets);
    Crossings sent(offsets);
    SamplerGaps gaps;
    {
        std::jthread sampler([&](std::stop_token stop) { gaps = sample(stop, *job, stored); });
        result.failure = readStream(boss.streamPort(), job->dataName(), _options.size, _options.limit, sent);
        result.seconds = millisecondsBetween(started, Clock::now()) / 1000;
    }
    result.samplerMeanGapMs = gaps.meanMs;
    result.samplerMaxGapMs = gaps.maxMs;
    result.multiple = job->isMultiple();
    result.originRequests = origin.requestCount();
    // The client may hold the last byte before the run has ended: the job
    // counts as complete only after its final checks.
    job->waitForRun();
    if (result.failure.empty() && !job->isComplete())
        result.failure = "the job is not complete: " + job->errorText();
    for (std::size_t index = 0; index < std::min(stored.size(), sent.size()); ++index)
        result.latenciesMs.push_back(millisecondsBetween(stored.at(index), sent.at(index)));
    return result;
}

} // namespace kembo::bench
