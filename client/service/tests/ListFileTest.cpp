#include "ListFileFixture.h"

#include "service/BrokenFileNotice.h"

#include <filesystem>
#include <vector>

using kembo::client::BrokenFileNotice;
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

TEST_F(ListFileTest, ADamagedListIsKeptAsideOnceBeforeItIsRebuilt)
{
    struct Case
    {
        const char* name;
        const char* before;      ///< nullptr: missing; "/": a folder stands in its place
        const char* olderBroken; ///< an earlier ".broken" beside it, or nullptr
        bool loaded;
        const char* records;     ///< the videoids after loading
        const char* keptBroken;  ///< the ".broken" file's text after, nullptr: none
    };
    const Case cases[] = {
        {"missing", nullptr, nullptr, true, "", nullptr},
        {"sound", "<VideoLists><VideoList><videoid>1</videoid></VideoList></VideoLists>", nullptr, true, "1",
         nullptr},
        {"cut short", "<VideoLists><VideoList><videoid>1</vid", nullptr, true, "", "<VideoLists><VideoList><videoid>1</vid"},
        {"empty", "", nullptr, true, "", ""},
        {"newest kept", "<VideoLists>2", "<VideoLists>1", true, "", "<VideoLists>2"},
        {"not a file", "/", nullptr, false, "", nullptr},
    };
    std::vector<std::string> notices;
    BrokenFileNotice::setListener([&](const std::string& path, const std::string& keptAs) {
        notices.push_back(path + " -> " + keptAs);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        std::filesystem::remove_all(m_folder.path() + Favorites);
        std::filesystem::remove_all(m_folder.path() + Favorites + ".broken");
        if (c.before && std::string(c.before) == "/")
            std::filesystem::create_directories(m_folder.path() + Favorites + "/inside");
        else if (c.before)
            write(Favorites, c.before);
        if (c.olderBroken)
            write(std::string(Favorites) + ".broken", c.olderBroken);

        pugi::xml_document document;
        const std::string path = m_folder.path() + Favorites;
        EXPECT_EQ(ListFile::loadOrCreate(path, "收藏", "VideoLists", document), c.loaded);
        if (c.loaded)
            EXPECT_EQ(column(Favorites, "videoid"), c.records);
        EXPECT_EQ(exists(std::string(Favorites) + ".broken"), c.keptBroken != nullptr);
        if (c.keptBroken) {
            EXPECT_EQ(read(std::string(Favorites) + ".broken"), c.keptBroken);
            EXPECT_EQ(notices, std::vector<std::string>{path + " -> " + path + ".broken"}) << "said once";
        } else {
            EXPECT_TRUE(notices.empty());
        }
        pugi::xml_document again;
        ListFile::loadOrCreate(path, "收藏", "VideoLists", again);
        EXPECT_EQ(notices.size(), c.keptBroken ? 1u : 0u) << "the rebuilt list is not reported again";
    }
    BrokenFileNotice::setListener({});
    std::filesystem::remove_all(m_folder.path() + Favorites);
}
