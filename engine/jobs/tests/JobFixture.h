#pragma once

#include "jobs/EngineSettings.h"
#include "jobs/Job.h"
#include "jobs/JobNotification.h"
#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kembo::engine::test {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;

/// A data folder of its own, engine settings for small files, an origin on
/// loopback and an empty notification queue for every test.
class JobFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _saved = EngineSettings::instance();
        _folder = Poco::TemporaryFile::tempName() + "/";
        Poco::File(_folder).createDirectories();
        EngineSettings& settings = EngineSettings::instance();
        settings.data = _folder;
        settings.bufferSize = 8192;
        settings.timeout = 30;
        settings.maxThreadPerJob = 3;
        settings.maxTryPerConnection = 3;
        settings.p2p = false;
        settings.targetRule = kembo::test::LoopbackHosts::rule();
        JobNotification::queue().clear();
    }

    void TearDown() override
    {
        EngineSettings::instance() = _saved;
        JobNotification::queue().clear();
        try
        {
            Poco::File(_folder).remove(true);
        }
        catch (const Poco::Exception&)
        {
        }
    }

    static EngineSettings& settings() { return EngineSettings::instance(); }

    std::unique_ptr<Job> makeJob(const std::string& path) { return std::make_unique<Job>(origin.url(path), settings()); }

    /// Polls `condition` until it holds or a generous deadline passes.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    /// Starts the job and waits until its run has ended.
    static void runToEnd(Job& job)
    {
        ASSERT_TRUE(job.startJob());
        ASSERT_TRUE(waitFor([&job] { return !job.isRunning(); }));
        job.waitForRun();
    }

    /// Serves `served` at `path`, runs a new job for it to its end and checks
    /// that it completed with exactly the served bytes.
    std::unique_ptr<Job> download(const std::string& path, const OriginResource& served)
    {
        origin.setResource(path, served);
        auto job = makeJob(path);
        runToEnd(*job);
        EXPECT_EQ(job->status(), JobStatus::COMPLETE) << job->errorText();
        EXPECT_TRUE(TestOrigin::fileMatches(job->dataPath(), served.size));
        return job;
    }

    /// Starts a job on `served` (a resource that stalls its answers) and waits
    /// until the job is in multi-connection mode and `ranges` range requests
    /// have arrived.
    std::unique_ptr<Job> startStalled(const std::string& path, const OriginResource& served, std::size_t ranges)
    {
        origin.setResource(path, served);
        auto job = makeJob(path);
        EXPECT_TRUE(job->startJob());
        EXPECT_TRUE(waitFor([&] { return origin.rangesSeen().size() >= ranges && job->isMultiple(); }));
        return job;
    }

    /// Source URLs of the run-ended notifications waiting in the queue.
    static std::vector<std::string> drainRunEnded()
    {
        std::vector<std::string> urls;
        while (Poco::AutoPtr<Poco::Notification> next = JobNotification::queue().dequeueNotification())
        {
            auto* notification = dynamic_cast<JobNotification*>(next.get());
            if (notification && notification->kind() == JobNotification::RunEnded)
                urls.push_back(notification->text());
        }
        return urls;
    }

    static std::string readFile(const std::string& path)
    {
        Poco::FileInputStream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::string& path, const std::string& content)
    {
        Poco::FileOutputStream out(path);
        out << content;
    }

    static OriginResource resource(std::uint64_t size)
    {
        OriginResource resource;
        resource.size = size;
        return resource;
    }

    TestOrigin origin;
    std::string _folder;

private:
    EngineSettings _saved;
};

} // namespace kembo::engine::test
