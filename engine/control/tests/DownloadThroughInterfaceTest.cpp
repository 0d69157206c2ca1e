#include "ModuleFixture.h"

#include "DownloadInfo.h"
#include "LoopbackFetch.h"
#include "support/TestOrigin.h"

#include <chrono>
#include <thread>

using namespace kembo::com;
using namespace kembo::shared;
using kembo::control::test::ModuleFixture;
using kembo::control::test::textOf;
using kembo::test::OriginResource;
using kembo::control::test::loopbackFetch;
using kembo::test::TestOrigin;

namespace {

class DownloadThroughInterface : public ModuleFixture
{
protected:
    DownloadInfo info(ComPtr<Idownload>& download, const Bstr& url)
    {
        Bstr text;
        EXPECT_EQ(download->GetInfo(url.get(), text.receive()), S_OK);
        const auto parsed = DownloadInfo::parse(textOf(text));
        EXPECT_TRUE(parsed) << text.utf8();
        return parsed.value_or(DownloadInfo{});
    }

    /// Polls until the status leaves "WAIT"/"START", or 60 s pass.
    DownloadInfo waitForEnd(ComPtr<Idownload>& download, const Bstr& url)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        DownloadInfo current = info(download, url);
        while ((current.status == "START" || current.status == "WAIT") && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            current = info(download, url);
        }
        return current;
    }
};

} // namespace

TEST_F(DownloadThroughInterface, DownloadsAndServesAFile)
{
    TestOrigin origin;
    OriginResource resource;
    resource.size = 3 * 1024 * 1024 + 517;
    origin.setResource("/clip.flv", resource);
    const Bstr url = Bstr::fromUtf8(origin.url("/clip.flv"));

    ComPtr<Idownload> download = create();
    ASSERT_TRUE(download);
    ASSERT_EQ(download->Start(url.get()), S_OK);
    const DownloadInfo done = waitForEnd(download, url);
    ASSERT_EQ(done.status, "COMPLETE") << done.errorText;
    EXPECT_EQ(done.total, resource.size);
    EXPECT_EQ(done.downloaded, resource.size);
    EXPECT_EQ(done.errorText, "");
    EXPECT_TRUE(TestOrigin::fileMatches(done.dataPath, resource.size));
    EXPECT_EQ(done.dataPath.rfind(_folder + "data/", 0), 0u);

    Bstr list;
    ASSERT_EQ(download->GetList(list.receive()), S_OK);
    EXPECT_EQ(textOf(list), url.utf8() + "\n");

    Bstr local;
    ASSERT_EQ(download->GetLocalUrl(url.get(), local.receive()), S_OK);
    const std::string localUrl = textOf(local);
    ASSERT_EQ(localUrl.rfind("http://localhost:", 0), 0u);
    EXPECT_EQ(localUrl.substr(localUrl.rfind('/') + 1), done.dataPath.substr(done.dataPath.rfind('/') + 1));
    EXPECT_EQ(loopbackFetch(localUrl), TestOrigin::content(0, resource.size));
}

TEST_F(DownloadThroughInterface, FailureShowsInTheInformationText)
{
    TestOrigin origin;
    OriginResource missing;
    missing.status = 404;
    origin.setResource("/gone.flv", missing);
    const Bstr url = Bstr::fromUtf8(origin.url("/gone.flv"));

    ComPtr<Idownload> download = create();
    ASSERT_TRUE(download);
    ASSERT_EQ(download->Start(url.get()), S_OK);
    const DownloadInfo done = waitForEnd(download, url);
    EXPECT_EQ(done.status, "FAILED");
    EXPECT_NE(done.errorText, "");
}

TEST_F(DownloadThroughInterface, StoppedJobResumesInANewEngine)
{
    TestOrigin origin;
    OriginResource slow;
    slow.size = 4 * 1024 * 1024;
    slow.bytesPerSecond = 512 * 1024;
    origin.setResource("/slow.flv", slow);
    const Bstr url = Bstr::fromUtf8(origin.url("/slow.flv"));
    {
        ComPtr<Idownload> download = create();
        ASSERT_TRUE(download);
        ASSERT_EQ(download->Start(url.get()), S_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (info(download, url).downloaded < 65536 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(download->StopAll(), S_OK);
        ASSERT_EQ(download->Wait(url.get()), S_OK);
        EXPECT_EQ(info(download, url).status, "STOP");
    }
    slow.bytesPerSecond = 0;
    origin.setResource("/slow.flv", slow);
    ComPtr<Idownload> download = create();
    ASSERT_TRUE(download);
    // The new engine knows what the old one had, from the job's state file.
    EXPECT_GE(info(download, url).downloaded, 65536u);
    ASSERT_EQ(download->Start(url.get()), S_OK);
    const DownloadInfo done = waitForEnd(download, url);
    ASSERT_EQ(done.status, "COMPLETE") << done.errorText;
    EXPECT_TRUE(TestOrigin::fileMatches(done.dataPath, slow.size));
}
