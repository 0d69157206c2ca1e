#include "browse/ListDocuments.h"
#include "service/ListFile.h"
#include "service/tests/ListFileFixture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <vector>

using kembo::client::ListDocuments;
using kembo::client::ListFile;
using kembo::client::RecentText;

namespace {

constexpr const char* Head = R"(<?xml version="1.0" encoding="UTF-8"?>)";

class ListDocumentsTest : public kembo::client::test::ListFileFixture
{
protected:
    bool addFavorite(const std::string& url, const std::string& id, const std::string& title = "T")
    {
        return m_lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment,
                                         url, title, id, "[mp3]");
    }

    RecentText m_recent;
    ListDocuments m_lists{m_folder.path(), m_recent};
};

} // namespace

TEST_F(ListDocumentsTest, CreatedListHasDeclarationCommentAndRootAttributesInOrder)
{
    ASSERT_TRUE(m_lists.createListDocument("收藏", ListDocuments::FavoriteList));
    EXPECT_EQ(read(ListDocuments::FavoriteList),
              std::string(Head) + R"(<!--收藏--><VideoLists PAGE="1" PAGETOTAL="1" RECORDCOUNTS="1"/>)");
    ASSERT_TRUE(m_lists.createListDocument("定制", "XML/subscribeKeywords.xml", "Keywords"));
    EXPECT_EQ(read("XML/subscribeKeywords.xml"),
              std::string(Head) + R"(<!--定制--><Keywords PAGE="1" PAGETOTAL="1" RECORDCOUNTS="1"/>)");
}

TEST_F(ListDocumentsTest, FirstRecordIsWrittenWithItsIndentation)
{
    ASSERT_TRUE(addFavorite("http://127.0.0.1/v.flv", "7", "新闻"));
    EXPECT_EQ(read(ListDocuments::FavoriteList),
              std::string(Head)
                  + "<!--收藏--><VideoLists PAGE=\"1\" PAGETOTAL=\"1\" RECORDCOUNTS=\"1\">"
                    "<VideoList No=\"-1\">\n\t\t<subject>[mp3]</subject>\n\t\t<color/>"
                    "\n\t\t<title>新闻</title>\n\t\t<videoid>7</videoid>"
                    "\n\t\t<url>http://127.0.0.1/v.flv</url>\n\t</VideoList>\n\t\n</VideoLists>");
}

TEST_F(ListDocumentsTest, RecordsComeNewestFirstAndOncePerVideoid)
{
    EXPECT_TRUE(addFavorite("u1", "1"));
    EXPECT_TRUE(addFavorite("u2", "2"));
    EXPECT_FALSE(addFavorite("u1-again", "1"));
    EXPECT_TRUE(addFavorite("u3", "3"));
    EXPECT_EQ(column(ListDocuments::FavoriteList, "videoid"), "3,2,1");
    EXPECT_EQ(column(ListDocuments::FavoriteList, "url"), "u3,u2,u1");
}

/// True when `text` holds only characters of XML 1.0, as bytes and as
/// character references (the pages' parser refuses a document otherwise).
bool onlyXmlCharacters(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    for (auto at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
        const bool hex = at + 2 < text.size() && text[at + 2] == 'x';
        const long code = std::strtol(text.c_str() + at + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
        if (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD)
            return false;
    }
    return true;
}

// A caption from a page may carry control characters (a "%03" decodes to one).
TEST_F(ListDocumentsTest, ControlCharactersNeverReachAList)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a\x03" "b", "ab"},
        {std::string("\x01\x1f\x00z", 4), "z"},
        {"tab\tand\nline\r", "tab\tand\nline"},
        {"\x7f新闻", "\x7f新闻"},
    };
    int id = 0;
    for (const char* list : {ListDocuments::FavoriteList, ListDocuments::PlayList}) {
        for (const auto& [title, kept] : cases) {
            const std::string videoid = std::to_string(++id) + "\x03";
            ASSERT_TRUE(m_lists.insertVideoRecord(list, ListDocuments::FavoriteComment, "http://h/v.flv\x02", title,
                                                  videoid, "[flv]\x1b"));
            EXPECT_FALSE(m_lists.insertVideoRecord(list, ListDocuments::FavoriteComment, "http://h/w.flv", title,
                                                   videoid, "[flv]"))
                << "one record per videoid, as stored";
            pugi::xml_document document;
            ASSERT_TRUE(ListFile::load(m_folder.path() + list, document));
            const auto record = document.select_node("VideoLists/VideoList").node();
            EXPECT_EQ(ListFile::innerText(record.child("title")), kept) << list;
            EXPECT_EQ(ListFile::innerText(record.child("videoid")), std::to_string(id)) << list;
            EXPECT_EQ(ListFile::innerText(record.child("url")), "http://h/v.flv") << list;
            EXPECT_EQ(ListFile::innerText(record.child("subject")), "[flv]") << list;
            EXPECT_TRUE(onlyXmlCharacters(read(list))) << list << " / " << title;
        }
    }
}

TEST_F(ListDocumentsTest, EmptyUrlOrIdWritesNothing)
{
    EXPECT_FALSE(addFavorite("", "1"));
    EXPECT_FALSE(addFavorite("u", ""));
    EXPECT_FALSE(exists(ListDocuments::FavoriteList));
    ListDocuments::BufferingRecord record;
    record.title = "t";
    record.videoid = "1";
    m_lists.appendBufferingRecord(record);
    record.mediaUrl = "u";
    record.videoid.clear();
    m_lists.appendBufferingRecord(record);
    EXPECT_FALSE(exists(ListDocuments::BufferingList));
}

TEST_F(ListDocumentsTest, UnloadableListIsRecreated)
{
    const std::vector<std::string> broken = {
        "not xml at all",
        std::string(Head) + "<VideoLists PAGE=\"1\"><VideoList>",
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;\">]><VideoLists>&lol2;</VideoLists>",
        "",
    };
    for (const auto& content : broken) {
        write(ListDocuments::FavoriteList, content);
        EXPECT_TRUE(addFavorite("u", "1")) << content;
        EXPECT_EQ(column(ListDocuments::FavoriteList, "videoid"), "1") << content;
        EXPECT_NE(read(ListDocuments::FavoriteList).find("<!--收藏-->"), std::string::npos);
    }
}

TEST_F(ListDocumentsTest, RecentListReplacesTheRecentTextOnlyWhenItAdds)
{
    auto addRecent = [this](const std::string& url, const std::string& id, const std::string& title) {
        return m_lists.insertVideoRecord(ListDocuments::RecentList, ListDocuments::DownloadComment,
                                         url, title, id, "");
    };
    EXPECT_TRUE(m_recent.text().empty());
    ASSERT_TRUE(addRecent("http://h/a.flv", "11", "甲"));
    ASSERT_TRUE(addRecent("http://h/b.flv", "12", "乙"));
    EXPECT_EQ(m_recent.text(), read(ListDocuments::RecentList));
    const std::string before = m_recent.text();
    EXPECT_FALSE(addRecent("http://h/c.flv", "11", "丙"));
    EXPECT_EQ(m_recent.text(), before);
    EXPECT_TRUE(addFavorite("http://h/d.flv", "13"));
    EXPECT_EQ(m_recent.text(), before);

    const auto match = m_lists.lookupRecent("http://h/a.flv");
    EXPECT_EQ(match.title, "甲");
    EXPECT_EQ(match.videoid, "11");
    EXPECT_EQ(match.urlCount, 2);
    const auto missing = m_lists.lookupRecent("http://h/none.flv");
    EXPECT_EQ(missing.title, "");
    EXPECT_EQ(missing.videoid, "");
    EXPECT_EQ(missing.urlCount, 2);
}

TEST_F(ListDocumentsTest, LookupRecentOnUnparsableTextFindsNothing)
{
    m_recent.replace("<VideoLists><VideoList>");
    const auto match = m_lists.lookupRecent("u");
    EXPECT_EQ(match.urlCount, 0);
    EXPECT_EQ(match.title, "");
}

TEST_F(ListDocumentsTest, BufferingRecordsKeepEngineOrderAndAllElevenChildren)
{
    m_lists.appendBufferingRecord({"http://h/1.flv", "一", "1", "/data/x.flv", 5000000000ULL,
                                   6000000000ULL, "下载中", 12, 83});
    m_lists.appendBufferingRecord({"http://h/2.flv", "二", "2", "/data/y.flv", 0, 0, "等待", 0, 0});
    m_lists.appendBufferingRecord({"http://h/1.flv", "一", "1", "/data/x.flv", 1, 2, "停止", 0, 50});
    EXPECT_EQ(column(ListDocuments::BufferingList, "videoid"), "1,2,1");
    EXPECT_EQ(column(ListDocuments::BufferingList, "subject"), "[缓冲列表],[缓冲列表],[缓冲列表]");
    EXPECT_EQ(column(ListDocuments::BufferingList, "LengthFinished"), "5000000000,0,1");

    pugi::xml_document document;
    ASSERT_TRUE(ListFile::load(m_folder.path() + ListDocuments::BufferingList, document));
    std::string names;
    for (const auto& child : document.document_element().first_child().children())
        names += std::string(child.name()) + " ";
    EXPECT_EQ(names, "subject color title videoid url LocalFileName LengthFinished LengthTotal "
                     "Status DownloadSpeed Percent ");
    EXPECT_NE(read(ListDocuments::BufferingList).find("<!--缓冲列表-->"), std::string::npos);
}

TEST_F(ListDocumentsTest, ManyRecordsAtOnceAreTheSameAsOneAfterAnother)
{
    using Records = std::vector<ListDocuments::VideoRecord>;
    struct Case
    {
        const char* name;
        Records before; // already in the list
        Records added;
        std::size_t count;
    };
    const Case cases[] = {
        {"into nothing", {}, {{"u1", "一", "1", "s"}, {"u2", "二", "2", "s"}, {"u3", "三", "3", "s"}}, 3},
        {"behind older ones", {{"u9", "九", "9", "s"}}, {{"u1", "一", "1", "s"}, {"u2", "二", "2", "s"}}, 2},
        {"listed and repeated ids once", {{"u1", "一", "1", "s"}},
         {{"u1b", "一", "1", "s"}, {"u2", "二", "2", "s"}, {"u2b", "二", "2", "s"}}, 1},
        {"incomplete ones left out", {}, {{"", "空", "1", "s"}, {"u2", "二", "", "s"}, {"u3", "三", "3", "s"}}, 1},
        {"nothing to add", {{"u1", "一", "1", "s"}}, {{"u1", "一", "1", "s"}, {"", "", "", ""}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder.path() + "XML");
        std::filesystem::create_directories(m_folder.path() + "XML");
        for (const auto& record : c.before)
            m_lists.insertVideoRecord(ListDocuments::PlayList, "下载列表", record.mediaUrl, record.title,
                                      record.videoid, record.subject);
        for (const auto& record : c.before)
            m_lists.insertVideoRecord(ListDocuments::RecentList, "下载列表", record.mediaUrl, record.title,
                                      record.videoid, record.subject);
        for (const auto& record : c.added)
            m_lists.insertVideoRecord(ListDocuments::PlayList, "下载列表", record.mediaUrl, record.title,
                                      record.videoid, record.subject);
        const std::string recentBefore = m_recent.text();
        EXPECT_EQ(m_lists.insertVideoRecords(ListDocuments::RecentList, "下载列表", c.added), c.count);
        for (const char* element : {"videoid", "url", "title", "subject"})
            EXPECT_EQ(column(ListDocuments::RecentList, element), column(ListDocuments::PlayList, element)) << element;
        if (c.count > 0)
            EXPECT_EQ(m_recent.text(), read(ListDocuments::RecentList));
        else
            EXPECT_EQ(m_recent.text(), recentBefore);
    }
}

TEST_F(ListDocumentsTest, RecentIndexAnswersAsLookupDoes)
{
    m_lists.insertVideoRecords(ListDocuments::RecentList, "下载列表",
                               {{"http://h/a.flv", "甲", "11", ""}, {"http://h/b.flv", "乙", "12", ""},
                                {"http://h/a.flv", "甲二", "13", ""}});
    const ListDocuments::RecentIndex index = m_lists.recentIndex();
    ASSERT_EQ(index.size(), 2u);
    for (const char* url : {"http://h/a.flv", "http://h/b.flv"}) {
        const auto match = m_lists.lookupRecent(url);
        EXPECT_EQ(index.at(url).title, match.title) << url;
        EXPECT_EQ(index.at(url).videoid, match.videoid) << url;
    }
    m_recent.replace("<VideoLists><VideoList>");
    EXPECT_TRUE(m_lists.recentIndex().empty());
}

TEST_F(ListDocumentsTest, BufferingListIsWrittenWholeInOneGo)
{
    ASSERT_TRUE(m_lists.writeBufferingList({{"http://h/1.flv", "一", "1", "/data/x.flv", 5000000000ULL,
                                             6000000000ULL, "下载中", 12, 83},
                                            {"", "无址", "3", "", 0, 0, "", 0, 0},
                                            {"http://h/2.flv", "二", "2", "/data/y.flv", 0, 0, "等待", 0, 0}}));
    EXPECT_EQ(column(ListDocuments::BufferingList, "videoid"), "1,2");
    EXPECT_EQ(column(ListDocuments::BufferingList, "LengthTotal"), "6000000000,0");
    EXPECT_EQ(column(ListDocuments::BufferingList, "Percent"), "83,0");
    ASSERT_TRUE(m_lists.writeBufferingList({}));
    EXPECT_EQ(read(ListDocuments::BufferingList),
              std::string(Head) + R"(<!--缓冲列表--><VideoLists PAGE="1" PAGETOTAL="1" RECORDCOUNTS="1"/>)");
}

TEST_F(ListDocumentsTest, ListContainsMatchesExactTextOfNamedElements)
{
    addFavorite("http://h/a.flv", "42");
    const std::string path = m_folder.path() + ListDocuments::FavoriteList;
    EXPECT_TRUE(ListDocuments::listContains(path, "videoid", "42"));
    EXPECT_FALSE(ListDocuments::listContains(path, "videoid", "4"));
    EXPECT_FALSE(ListDocuments::listContains(path, "title", "42"));
    EXPECT_FALSE(ListDocuments::listContains(path, "VideoId", "42"));
    EXPECT_FALSE(ListDocuments::listContains(m_folder.path() + "XML/none.xml", "videoid", "42"));
}

TEST_F(ListDocumentsTest, DeeplyNestedTextIsReadWithoutRecursion)
{
    const int depth = 200000;
    std::string nested;
    for (int i = 0; i < depth; ++i)
        nested += "<a>";
    nested += "42";
    for (int i = 0; i < depth; ++i)
        nested += "</a>";
    write("XML/deep.xml", "<VideoLists><VideoList><videoid>" + nested + "</videoid></VideoList></VideoLists>");
    EXPECT_TRUE(ListDocuments::listContains(m_folder.path() + "XML/deep.xml", "videoid", "42"));
}

TEST(UrlParameterTest, ReadsCommandUrlsAsThePagesWriteThem)
{
    struct Case
    {
        const char* url;
        const char* key;
        const char* value;
    };
    const char* link = "v.flv?id=12&caption=News&type=[mp3]&action=播放";
    const Case cases[] = {
        {link, "", "v.flv"},
        {link, "id", "12"},
        {link, "?id", "12"},
        {link, "caption", "News"},
        {link, "type", "[mp3]"},
        {link, "action", "播放"},
        {link, "color", ""},
        {"action=x&keyword=y", "action", ""},
        {"a?caption=Tom&Jerry&action=1", "caption", "Tom"},
        {"a?keyword=%D6%D0", "keyword", "%D6%D0"},
        {"v?id=", "id", ""},
        {"?id=5", "", "?id=5"},
        {"x?id=5", "", "x?id=5"},
        {"no-query", "", "no-query"},
        // Only whole names at a parameter's start count.
        {"v?videoid=3&id=4", "id", "4"},
        {"v?id=1&caption=transaction=删除&action=播放", "action", "播放"},
        {"v?id=1&caption=x＆action=删除&action=播放", "action", "播放"},
        {"v?id=1&caption=aid=2", "id", "1"},
        // The media URL's own query chooses nothing: our parameters follow the last "?id=".
        {"h/v.flv?action=全部删除下载列表&x=1?id=5&caption=t&action=播放", "action", "播放"},
        {"h/v.flv?action=全部删除下载列表&x=1?id=5&caption=t&action=播放", "", "h/v.flv?action=全部删除下载列表&x=1"},
        {"h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&?id=5&caption=真&type=[flv]&action=播放", "id", "5"},
        {"h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&?id=5&caption=真&type=[flv]&action=播放", "?id", "5"},
        {"h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&?id=5&caption=真&type=[flv]&action=播放", "caption", "真"},
        {"h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&?id=5&caption=真&type=[flv]&action=播放", "type", "[flv]"},
        {"h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&?id=5&caption=真&type=[flv]&action=播放", "",
         "h/v.flv?id=9&caption=假&type=x&action=全部删除收藏列表&"},
        {"h/v.flv?caption=假?id=5&action=播放", "caption", ""},
        {"h/get.asp?f=a%26b.flv?id=5", "", "h/get.asp?f=a%26b.flv"},
        {"http://command.invalid/?action=删除&keyword=k", "keyword", "k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListDocuments::urlParameter(c.url, c.key), c.value) << c.url << " / " << c.key;
}

TEST(FormatPlayTimeTest, MinutesAndSecondsThenHours)
{
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00"},        {999, "00:00"},          {59999, "00:59"},
        {60000, "01:00"},    {3599999, "59:59"},      {3600000, "01:00:00"},
        {3661000, "01:01:01"}, {36000000 * 3, "30:00:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(ListDocuments::formatPlayTime(ms), text) << ms;
}
