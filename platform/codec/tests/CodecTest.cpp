/*
 * Checks the codec against literal byte strings, mostly with the default encoding. The cases cover
 * form encoding and its reversal, plain conversion and byte counts, replacement of bad input, and
 * unknown encoding names.
 */
#include "codec/Codec.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kembo::platform::Codec;

namespace {

struct FormCase
{
    const char* utf8;
    const char* encoded;
};

} // namespace

TEST(CodecTest, FormEncodeFollowsTheByteRules)
{
    const FormCase cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a+b"},
        {"\t\n\v\f\r", "%09%0A%0B%0C%0D"},
        {"a\r\nb", "a%0D%0Ab"},
        {"a&b=c", "a%26b%3Dc"},
        {"-_.~*", "%2D%5F%2E%7E%2A"},
        {"中文", "%D6%D0%CE%C4"},
        {"", ""},
    };
    const Codec gbk;
    for (const auto& c : cases)
        EXPECT_EQ(gbk.formEncode(c.utf8), c.encoded) << c.utf8;
}

TEST(CodecTest, FormDecodeReversesFormEncode)
{
    const Codec gbk;
    for (const char* text : {"news sport ", "中文 & 标点=?", "plain", "%"})
        EXPECT_EQ(gbk.formDecode(gbk.formEncode(text)), text) << text;
    // Incomplete or non-hex escapes pass through unchanged, while lower-case digits are accepted
    // although the encoder writes upper case.
    EXPECT_EQ(gbk.formDecode("100%"), "100%");
    EXPECT_EQ(gbk.formDecode("%zz%4"), "%zz%4");
    EXPECT_EQ(gbk.formDecode("%d6%d0"), "中");
}

TEST(CodecTest, ConvertsBothWaysAndCountsBytes)
{
    const Codec gbk;
    // The literal is split because a hex escape would otherwise swallow the following "a" as
    // another digit.
    EXPECT_EQ(gbk.fromUtf8("中a"), std::string("\xD6\xD0" "a"));
    EXPECT_EQ(gbk.toUtf8("\xD6\xD0" "a"), "中a");
    // Each Chinese character takes two bytes in GBK and three in UTF-8: 2+2+1+1 is 6, 3+3+1+1 is
    // 8.
    EXPECT_EQ(gbk.byteLength("中文ab"), 6u);
    EXPECT_EQ(Codec("UTF-8").byteLength("中文ab"), 8u);
}

TEST(CodecTest, UnrepresentableAndInvalidInputIsReplacedNotDropped)
{
    const Codec gbk;
    EXPECT_EQ(gbk.fromUtf8("a\xF0\x9F\x98\x80" "b"), "a?b");
    // The lead byte announces three bytes, but "b" does not continue it, so only the lead is
    // replaced.
    EXPECT_EQ(gbk.fromUtf8("a\xE4" "bc"), "a?bc");
    EXPECT_EQ(gbk.toUtf8("a\xD6"), "a\xEF\xBF\xBD");
    EXPECT_EQ(gbk.toUtf8("\xFF" "z"), "\xEF\xBF\xBD" "z");
}

TEST(CodecTest, NamesAreCheckedAndTheProcessCodecDefaultsToGbk)
{
    EXPECT_TRUE(Codec().valid());
    EXPECT_FALSE(Codec("no-such-encoding").valid());
    EXPECT_EQ(Codec("no-such-encoding").toUtf8("abc"), "abc");
    // A value set in the environment would change the expected name.
    if (!std::getenv("KEMBO_CODEC")) {
        EXPECT_EQ(Codec::ansi().name(), "GBK");
    }
}
