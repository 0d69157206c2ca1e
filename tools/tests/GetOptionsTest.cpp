#include "GetOptions.h"
#include "ProgressView.h"

#include <gtest/gtest.h>

using kembo::shared::DownloadInfo;
using kembo::tools::GetOptions;
using kembo::tools::ProgressView;

TEST(GetOptions, ReadsEachAction)
{
    struct Case
    {
        std::vector<std::string> args;
        GetOptions::Action action;
        std::size_t urls;
    } cases[] = {
        {{"--home", "/h", "http://a/1", "http://a/2"}, GetOptions::Action::Download, 2},
        {{"--info", "http://a/1"}, GetOptions::Action::Info, 1},
        {{"--list"}, GetOptions::Action::List, 0},
        {{"--remove", "http://a/1", "--module", "/m.so"}, GetOptions::Action::Remove, 1},
        {{"--clear-all"}, GetOptions::Action::ClearAll, 0},
        {{"--serve"}, GetOptions::Action::Serve, 0},
        {{"--serve", "http://a/1", "--play", "http://a/2"}, GetOptions::Action::Serve, 1},
        {{"--play", "http://a/2"}, GetOptions::Action::Serve, 0},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto options = GetOptions::parse(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->action, c.action);
        EXPECT_EQ(options->urls.size(), c.urls);
    }
    std::string error;
    const auto options = GetOptions::parse(
        {"--home", "/h", "--allow-host", "10.0.0.5", "--module", "/m.so", "--play", "http://p", "--allow-host", "nas"},
        error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->home, "/h");
    EXPECT_EQ(options->module, "/m.so");
    EXPECT_EQ(options->playUrl, "http://p");
    EXPECT_EQ(options->allowedHosts, (std::vector<std::string>{"10.0.0.5", "nas"}));
}

TEST(ProgressView, PlainLineShowsProgressAndUnknownTotals)
{
    DownloadInfo info;
    info.downloaded = 512;
    info.total = 2048;
    info.status = "START";
    info.speed = 12;
    EXPECT_EQ(ProgressView::plainLine({"http://h/a.flv", info}), "START 25.0% 512/2048 bytes 12 KB/s http://h/a.flv");
    info.total = DownloadInfo::NoLength;
    EXPECT_EQ(ProgressView::plainLine({"u", info}), "START 0.0% 512/? bytes 12 KB/s u");
    info.status = "COMPLETE";
    EXPECT_EQ(ProgressView::plainLine({"u", info}), "COMPLETE 100.0% 512/? bytes 12 KB/s u");
    info.total = 2048;
    info.downloaded = 2048;
    const std::string bar = ProgressView::barLine({"http://h/a.flv", info}, 10);
    EXPECT_EQ(bar.rfind("[##########]", 0), 0u) << bar;
    EXPECT_NE(bar.find("a.flv"), std::string::npos);
}
