#include "DownloadInfo.h"
#include "DownloadList.h"

#include <gtest/gtest.h>

using kembo::shared::DownloadInfo;
using kembo::shared::DownloadList;

TEST(DownloadInfo, FormatsSixFieldsWithoutTrailingFeed)
{
    DownloadInfo info;
    info.dataPath = "/p/data/0123456789abcdef0123456789abcdef.flv";
    EXPECT_EQ(info.format(), "/p/data/0123456789abcdef0123456789abcdef.flv\n0\n0\nWAIT\n0\n");
    info.downloaded = 8192;
    info.total = DownloadInfo::NoLength;
    info.status = "FAILED";
    info.speed = -1;
    info.errorText = "Net Exception: refused\nsecond line";
    const auto back = DownloadInfo::parse(info.format());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataPath, info.dataPath);
    EXPECT_EQ(back->downloaded, 8192u);
    EXPECT_EQ(back->total, 4294967295u);
    EXPECT_EQ(back->status, "FAILED");
    EXPECT_EQ(back->speed, -1);
    EXPECT_EQ(back->errorText, info.errorText);
}

TEST(DownloadInfo, RefusesMalformedText)
{
    for (const char* text : {"", "a\n1\n2\nWAIT\n0", "a\nx\n2\nWAIT\n0\n", "a\n1\n-2\nWAIT\n0\n", "a\n1\n2\nWAIT\n\n",
                             "a\n 1\n2\nWAIT\n0\n"})
        EXPECT_FALSE(DownloadInfo::parse(text)) << text;
}

TEST(DownloadList, FormatsAndParses)
{
    EXPECT_EQ(DownloadList::format({}), "");
    EXPECT_EQ(DownloadList::format({"http://a/1.flv", "http://b/2.mp4"}), "http://a/1.flv\nhttp://b/2.mp4\n");
    EXPECT_TRUE(DownloadList::parse("").empty());
    EXPECT_EQ(DownloadList::parse("http://a/1.flv\nhttp://b/2.mp4\n"),
              (std::vector<std::string>{"http://a/1.flv", "http://b/2.mp4"}));
    EXPECT_EQ(DownloadList::parse("x\ny"), (std::vector<std::string>{"x", "y"}));
}
