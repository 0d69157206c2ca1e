#include "TempFolder.h"

#include "service/AtomicFile.h"
#include "service/CommandValue.h"
#include "service/SubscribeKeywords.h"

#include <gtest/gtest.h>

using namespace kembo::client;
using kembo::client::test::TempFolder;
using Outcome = SubscribeKeywords::AddOutcome;

namespace {

class SubscribeKeywordsTest : public ::testing::Test
{
protected:
    std::string joined() const
    {
        std::string text;
        m_keywords.readKeywords(text);
        return text;
    }

    TempFolder m_folder;
    SubscribeKeywords m_keywords{m_folder.path()};
};

} // namespace

TEST_F(SubscribeKeywordsTest, AddCommandTrimsAndRefusesUnicodeSpaces)
{
    struct Case
    {
        const char* edit;
        Outcome outcome;
        const char* after;
    };
    const Case cases[] = {
        {"  news \t", Outcome::Added, "news "},
        {"   ", Outcome::Ignored, "news "},
        {"", Outcome::Ignored, "news "},
        {"two words", Outcome::Blank, "news "},
        {"tab\there", Outcome::Blank, "news "},
        {"体育", Outcome::Added, "news 体育 "},
        {"news", Outcome::Added, "news 体育 news "},
        {"\xE3\x80\x80中国\xE3\x80\x80", Outcome::Added, "news 体育 news 中国 "},
        {"\xC2\xA0\xE3\x80\x80 ", Outcome::Ignored, "news 体育 news 中国 "},
        {"中国\xE3\x80\x80日本", Outcome::Blank, "news 体育 news 中国 "},
        {"a\xC2\xA0" "b", Outcome::Blank, "news 体育 news 中国 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_keywords.addCommand(c.edit), c.outcome) << c.edit;
        EXPECT_EQ(joined(), c.after) << c.edit;
    }
    EXPECT_STREQ(SubscribeKeywords::messageOf(Outcome::Blank), "关键字中不能含有空格和TAB!");
}

TEST_F(SubscribeKeywordsTest, TenKeywordsAtMost)
{
    for (int i = 1; i <= 9; ++i)
        m_keywords.addKeyword("k" + std::to_string(i));
    EXPECT_EQ(m_keywords.addCommand("k10"), Outcome::Added);
    EXPECT_EQ(m_keywords.addCommand("k11"), Outcome::TooMany);
    EXPECT_STREQ(SubscribeKeywords::messageOf(Outcome::TooMany), "您最多只能添加十个关键字！");
    std::string text;
    EXPECT_EQ(m_keywords.readKeywords(text), 10);
    EXPECT_EQ(text, "k1 k2 k3 k4 k5 k6 k7 k8 k9 k10 ");
}

TEST_F(SubscribeKeywordsTest, DocumentFormatAndReadWithoutADocument)
{
    std::string text = "kept";
    EXPECT_EQ(m_keywords.readKeywords(text), 0);
    EXPECT_EQ(text, "kept");
    m_keywords.addKeyword("a");
    m_keywords.addKeyword("b");
    std::string file;
    AtomicFile::read(m_folder.path() + SubscribeKeywords::KeywordList, file);
    EXPECT_EQ(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--定制-->"
                    "<Keywords PAGE=\"1\" PAGETOTAL=\"1\" RECORDCOUNTS=\"1\">"
                    "<Keyword No=\"-1\">a</Keyword><Keyword No=\"-1\">b</Keyword>\n</Keywords>");
}

TEST_F(SubscribeKeywordsTest, PageDeleteRemovesEveryEqualKeyword)
{
    for (const char* keyword : {"news", "sport", "news"})
        m_keywords.addKeyword(keyword);
    EXPECT_FALSE(m_keywords.pageCommand("添加", "news"));
    EXPECT_FALSE(m_keywords.pageCommand("", "news"));
    EXPECT_EQ(joined(), "news sport news ");
    EXPECT_TRUE(m_keywords.pageCommand("删除", "new"));
    EXPECT_EQ(joined(), "news sport news ");
    EXPECT_TRUE(m_keywords.pageCommand("删除", "news"));
    EXPECT_EQ(joined(), "sport ");
}

// The page shows a keyword as stored and sends it back through a command
// URL, whose decoding gives "&" and "?" full width.
TEST_F(SubscribeKeywordsTest, KeywordsWithCommandCharactersCanBeDeleted)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a&b?", "a＆b？"},
        {"&", "＆"},
        {"??", "？？"},
        {"x＆y", "x＆y"},
    };
    for (const auto& [typed, sent] : cases) {
        EXPECT_EQ(m_keywords.addCommand(typed), Outcome::Added) << typed;
        EXPECT_EQ(joined(), std::string(typed) + " ") << typed;
        EXPECT_TRUE(m_keywords.pageCommand("删除", sent)) << typed;
        EXPECT_EQ(joined(), "") << typed;
    }
    EXPECT_EQ(CommandValue::of("a&b?c"), "a＆b？c");
}

TEST_F(SubscribeKeywordsTest, UnloadableDocumentIsReplacedByTheNextAdd)
{
    ASSERT_TRUE(AtomicFile::write(m_folder.path() + SubscribeKeywords::KeywordList, "<Keywords><Keyword>"));
    EXPECT_EQ(joined(), "");
    EXPECT_TRUE(m_keywords.pageCommand("删除", "x"));
    EXPECT_EQ(m_keywords.addCommand("fresh"), Outcome::Added);
    EXPECT_EQ(joined(), "fresh ");
}
