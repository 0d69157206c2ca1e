#include "ListFileFixture.h"

#include <filesystem>

using kembo::client::ListFile;

namespace {

constexpr const char* Head = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr const char* Favorites = "XML/Favorite.xml";

using ListFileTest = kembo::client::test::ListFileFixture;

} // namespace

TEST_F(ListFileTest, DeleteMatchingRemovesRecordsOrNodesByComparedText)
{
    write(Favorites, "<VideoLists><VideoList><videoid>3</videoid><url>u3</url></VideoList>"
                     "<VideoList><videoid>2</videoid><url>u2</url></VideoList>"
                     "<VideoList><videoid>1</videoid><url>u1</url></VideoList></VideoLists>");
    const std::string path = m_folder.path() + Favorites;
    ListFile::deleteMatching(path, "VideoLists/VideoList/videoid", "2", true);
    EXPECT_EQ(column(Favorites, "url"), "u3,u1");
    // Outside text is compared, never evaluated.
    ListFile::deleteMatching(path, "VideoLists/VideoList/videoid", "1' or '1'='1", true);
    ListFile::deleteMatching(path, "VideoLists/VideoList/videoid", "1] | //*[1", true);
    EXPECT_EQ(column(Favorites, "url"), "u3,u1");

    write("XML/k.xml", "<Keywords><Keyword No=\"-1\">a</Keyword><Keyword No=\"-1\">b</Keyword>"
                       "<Keyword No=\"-1\">a</Keyword></Keywords>");
    ListFile::deleteMatching(m_folder.path() + "XML/k.xml", "Keywords/Keyword", "a", false);
    EXPECT_EQ(column("XML/k.xml", "Keyword"), "b");
    EXPECT_EQ(column("XML/k.xml", "Keywords"), "b");

    write("XML/bad.xml", "<Keywords>");
    ListFile::deleteMatching(m_folder.path() + "XML/bad.xml", "Keywords/Keyword", "a", false);
    EXPECT_EQ(read("XML/bad.xml"), "<Keywords>");
}

TEST_F(ListFileTest, DeleteMatchingRemovesARecordOnceWhenItMatchesTwice)
{
    write("XML/m.xml", "<MessageLists><MessageList><MessageId>7</MessageId><MessageId>7</MessageId></MessageList>"
                       "<MessageList><MessageId>8</MessageId></MessageList>"
                       "<MessageList><MessageId>7</MessageId></MessageList></MessageLists>");
    ListFile::deleteMatching(m_folder.path() + "XML/m.xml", "MessageLists/MessageList/MessageId", "7", true);
    EXPECT_EQ(column("XML/m.xml", "MessageId"), "8");
}

TEST_F(ListFileTest, SaveFetchedListReturnsPageCountAndSavesOnlyParsedAnswers)
{
    struct Case
    {
        const char* answer;
        const char* root;
        int pages;
        bool written;
    };
    const Case cases[] = {
        {R"(<VideoLists PAGE="1" PAGETOTAL="7" RECORDCOUNTS="70"/>)", "VideoLists", 7, true},
        {R"(<VIDEOLISTS DATE="2026-12-15" COUNT="3"/>)", "VIDEOLISTS", 3, true},
        {R"(<VideoLists a="1" b="12abc"/>)", "VideoLists", 12, true},
        {R"(<VideoLists a="1" b="x"/>)", "VideoLists", 0, true},
        {R"(<Comments PAGE="1" PAGETOTAL="4"/>)", "VideoLists", 0, true},
        {R"(<VideoLists PAGE="1"/>)", "VideoLists", 0, false},
        {"<VideoLists PAGE=\"1\" PAGETOTAL=\"2\">", "VideoLists", 0, false},
        {"", "VideoLists", 0, false},
        {"<!DOCTYPE x [<!ENTITY a \"b\">]><VideoLists PAGE=\"1\" PAGETOTAL=\"2\"/>", "VideoLists", 0,
         false},
    };
    for (const auto& c : cases) {
        const std::string path = m_folder.path() + "XML/Video.xml";
        std::filesystem::remove(path);
        EXPECT_EQ(ListFile::saveFetchedList(c.answer, path, c.root), c.pages) << c.answer;
        EXPECT_EQ(exists("XML/Video.xml"), c.written) << c.answer;
    }
}

TEST_F(ListFileTest, FetchedListIsRewrittenAsDeclaredUtf8)
{
    const std::string path = m_folder.path() + "XML/Video.xml";
    const std::string answer = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
                               "<VideoLists PAGE=\"1\" PAGETOTAL=\"2\" RECORDCOUNTS=\"1\">"
                               "<VideoList><title>中文</title></VideoList></VideoLists>";
    ASSERT_EQ(ListFile::saveFetchedList(answer, path, "VideoLists"), 2);
    const std::string saved = read("XML/Video.xml");
    EXPECT_EQ(saved.rfind(Head, 0), 0u) << saved;
    EXPECT_NE(saved.find("<title>中文</title>"), std::string::npos);
    ASSERT_EQ(ListFile::saveFetchedList("<VideoLists PAGE=\"1\" PAGETOTAL=\"3\"/>", path, "VideoLists"), 3);
    EXPECT_EQ(read("XML/Video.xml"), std::string(Head) + "<VideoLists PAGE=\"1\" PAGETOTAL=\"3\"/>");
}
