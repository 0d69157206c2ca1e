#include "TempFolder.h"

#include "profile/Profile.h"
#include "service/EndpointTable.h"
#include "service/WideProfile.h"

#include <gtest/gtest.h>

using kembo::client::EndpointTable;
using kembo::client::test::TempFolder;
using kembo::platform::Profile;

TEST(EndpointTableTest, MissingFileGivesEveryDefault)
{
    TempFolder folder;
    EndpointTable table;
    table.load(folder.path());
    EXPECT_EQ(table.endpoint(EndpointTable::RootUrl), "http://127.0.0.1:8890/");
    EXPECT_EQ(table.endpoint(EndpointTable::UserLoginUrl), "user/login.asp?username=%s&passwd=%s");
    EXPECT_EQ(table.endpoint(EndpointTable::SendMessageUrl),
              "message/send.asp?senderid=%s&content=%s&receiverid=%s&title=无");
    EXPECT_EQ(table.endpoint(EndpointTable::SubscribeSearchUrl), "video/dzsearch.asp?keyword=%s&page=%s");
    EXPECT_EQ(table.endpoint(EndpointTable::ForgetPasswordUrl),
              "http://127.0.0.1:8890/site/service/forgetpassword.asp");
    EXPECT_EQ(table.requestAddress(EndpointTable::VideoSearchUrl, {"news", "2"}),
              "http://127.0.0.1:8890/video/search.asp?keyword=news&page=2");
    EXPECT_EQ(table.requestAddress(EndpointTable::VideoRecommentUrl, {"42"}),
              "http://127.0.0.1:8890/site/play.asp?id=42");
    EXPECT_EQ(table.requestAddress(EndpointTable::UserSearchTemplate, {"小明", "1"}),
              "http://127.0.0.1:8890/user/suser.asp?userNickName=小明&page=1");
    for (int key = 0; key < EndpointTable::KeyCount; ++key)
        EXPECT_FALSE(table.endpoint(static_cast<EndpointTable::Key>(key)).empty()) << key;
}

TEST(EndpointTableTest, RootUrlAloneMovesOnlyRelativeRequests)
{
    TempFolder folder;
    Profile::writeString(EndpointTable::path(folder.path()), "URL", "RootUrl", "http://localhost:9/kb/");
    EndpointTable table;
    table.load(folder.path());
    EXPECT_EQ(table.requestAddress(EndpointTable::UserInfoUrl, {"7"}), "http://localhost:9/kb/user/info.asp?id=7");
    EXPECT_EQ(table.requestAddress(EndpointTable::PicAdUrl), "http://localhost:9/kb/ad/banner.asp");
    EXPECT_EQ(table.requestAddress(EndpointTable::EditUserPswUrl),
              "http://127.0.0.1:8890/site/service/editpassword.asp");

    Profile::writeString(EndpointTable::path(folder.path()), "URL", "RootUrl", "http://localhost:9/kb");
    table.load(folder.path());
    EXPECT_EQ(table.requestAddress(EndpointTable::PicAdUrl), "http://localhost:9/kbad/banner.asp");
}

TEST(EndpointTableTest, ValuesAreCutAt1023Characters)
{
    TempFolder folder;
    std::string longValue = "video/x.asp?";
    for (int i = 0; i < 2000; ++i)
        longValue += "中";
    Profile::writeString(EndpointTable::path(folder.path()), "URL", "TxtAdUrl", longValue);
    EndpointTable table;
    table.load(folder.path());
    EXPECT_TRUE(table.endpoint(EndpointTable::TxtAdUrl) == longValue.substr(0, 12 + 1011 * 3));
}

TEST(EndpointTableTest, FillNeverReadsPastTheValues)
{
    struct Case
    {
        const char* pattern;
        std::vector<std::string> values;
        const char* filled;
    };
    const Case cases[] = {
        {"a=%s&b=%s", {"1", "2"}, "a=1&b=2"},
        {"a=%s&b=%s&c=%s", {"1"}, "a=1&b=&c="},
        {"a=%s", {"1", "2", "3"}, "a=1"},
        {"plain", {"1"}, "plain"},
        {"100%%&x=%s", {"%s"}, "100%&x=%s"},
        {"t=%d&u=%x%", {}, "t=%d&u=%x%"},
        {"%s%s", {"", "z"}, "z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndpointTable::fill(c.pattern, c.values), c.filled) << c.pattern;
}

TEST(WideProfileTest, CutsAtUtf16UnitsNeverInsideACharacter)
{
    using kembo::client::WideProfile;
    EXPECT_EQ(WideProfile::cut("abcdef", 4), "abcd");
    EXPECT_EQ(WideProfile::cut("中文字", 2), "中文");
    EXPECT_EQ(WideProfile::cut("a\xF0\x9F\x98\x80" "b", 2), "a");
    EXPECT_EQ(WideProfile::cut("a\xF0\x9F\x98\x80" "b", 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(WideProfile::cut("", 0), "");
}
