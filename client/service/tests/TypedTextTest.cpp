#include "service/TypedText.h"

#include <gtest/gtest.h>

using kembo::client::TypedText;

TEST(TypedTextTest, TrimRemovesEveryUnicodeSpaceAtBothEnds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\xE3\x80\x80中国", "中国"},                          // U+3000 typed by an input method
        {"中国\xE3\x80\x80\xE3\x80\x80", "中国"},
        {" \t\xC2\xA0中国\xE2\x80\x83\r\n", "中国"},           // no-break space, em space
        {"\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80x\xC2\x85", "x"}, // U+202F, U+205F, U+1680, U+0085
        {"中\xE3\x80\x80国", "中\xE3\x80\x80国"},               // inside: kept
        {"\xE3\x80\x80 \xE3\x80\x80", ""},
        {"", ""},
        {"news", "news"},
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"}, // zero-width characters are no spaces
        {"\xFF x \xE3\x80", "\xFF x \xE3\x80"},                      // bad bytes are kept, never spaces
        {"\xE0\x80\xA0x\xC0\xA0", "\xE0\x80\xA0x\xC0\xA0"},          // overlong spaces are no spaces
    };
    for (const auto& [typed, trimmed] : cases)
        EXPECT_EQ(TypedText::trim(typed), trimmed) << typed;
}

TEST(TypedTextTest, SpacesAreTheWhiteSpaceProperty)
{
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                       0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(TypedText::isSpace(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x200B, 0x2060, 0x3001, 0xFEFF, 0x4E2D})
        EXPECT_FALSE(TypedText::isSpace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TypedTextTest, ContainsSpaceSeesEveryKindAnywhere)
{
    EXPECT_TRUE(TypedText::containsSpace("中\xE3\x80\x80国"));
    EXPECT_TRUE(TypedText::containsSpace("a\tb"));
    EXPECT_TRUE(TypedText::containsSpace("a b"));
    EXPECT_TRUE(TypedText::containsSpace("ab\xC2\xA0"));
    EXPECT_FALSE(TypedText::containsSpace("中国"));
    EXPECT_FALSE(TypedText::containsSpace(""));
    EXPECT_FALSE(TypedText::containsSpace("\xE0\x80\xA0"));
}

TEST(TypedTextTest, LineBreaksBecomeCrLf)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb", "a\r\nb"},       {"a\r\nb", "a\r\nb"}, {"a\rb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},     {"\r\r\n", "\r\n\r\n"}, {"中\n国&", "中\r\n国&"},
        {"", ""},                 {"no break", "no break"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(TypedText::withCrLf(typed), expected) << typed;
}
