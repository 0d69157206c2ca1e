#include "shell/app/OutsideLink.h"
#include "shell/app/StartArguments.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

constexpr const char* Portal = "http://Portal.Example:8890/";

TEST(OutsideLink, OnlyThePortalsHostPlaysWithoutAQuestion)
{
    struct Case
    {
        const char* address;
        bool confirm;
        const char* question;
    };
    const Case cases[] = {
        {"http://portal.example:8890/media/a.flv?id=1&caption=视频", false, "播放来自 portal.example 的视频？"},
        {"http://PORTAL.example/b.mp4", false, "播放来自 portal.example 的视频？"}, // another port, the same host
        {"https://portal.example/c.mp4", false, "播放来自 portal.example 的视频？"},
        {"http://other.example/a.flv", true, "播放来自 other.example 的视频？"},
        {"http://portal.example@other.example/a.flv", true, "播放来自 other.example 的视频？"}, // a user name
        {"http://portal.example.other.example/a.flv", true, "播放来自 portal.example.other.example 的视频？"},
        {"http://127.0.0.1:8890/a.flv", true, "播放来自 127.0.0.1 的视频？"},
        {"http://[::1]/a.flv", true, "播放来自 ::1 的视频？"},
        {"/home/u/a.flv", true, "播放来自 /home/u/a.flv 的视频？"}, // no host at all
        {"", true, "播放来自  的视频？"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OutsideLink::needsConfirmation(c.address, Portal), c.confirm) << c.address;
        EXPECT_EQ(OutsideLink::question(c.address), c.question) << c.address;
    }
}

TEST(OutsideLink, ALongHostKeepsItsEnd)
{
    std::string host = "other.example";
    for (char label = 'a'; label < 'e'; ++label)
        host = std::string(30, label) + "." + host;
    const std::string question = OutsideLink::question("http://" + host + "/v.flv");
    EXPECT_EQ(question, "播放来自 …" + host.substr(host.size() - OutsideLink::LongestShownHost + 1) + " 的视频？");
}

TEST(OutsideLink, AStartLinkSaysWhetherAPageWroteIt)
{
    const StartArguments page = StartArguments::parse({"KEMBO://http://h/v.flv"});
    EXPECT_TRUE(page.fromPage);
    EXPECT_EQ(page.startLink, "http://h/v.flv");
    const StartArguments file = StartArguments::parse({"/home/u/v.flv"});
    EXPECT_FALSE(file.fromPage);
    EXPECT_EQ(file.startLink, "/home/u/v.flv");
    EXPECT_FALSE(StartArguments::parse({"autostart"}).fromPage);
}

} // namespace
} // namespace kembo::client
