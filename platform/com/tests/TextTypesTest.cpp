#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/Utf16.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kembo::com;

TEST(Guid, ParsesAndFormatsTheBraceForm)
{
    const auto g = GUID::parse("{8715e353-DBC6-434D-A70E-65C14330309a}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x8715E353u);
    EXPECT_EQ(g->Data2, 0xDBC6u);
    EXPECT_EQ(g->Data3, 0x434Du);
    EXPECT_EQ(g->Data4[0], 0xA7u);
    EXPECT_EQ(g->Data4[7], 0x9Au);
    EXPECT_EQ(g->toString(), "{8715E353-DBC6-434D-A70E-65C14330309A}");
    EXPECT_EQ(IID_IDispatch.toString(), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(GUID::parse(IID_IObjectSafety.toString()), IID_IObjectSafety);
}

TEST(Guid, RefusesMalformedText)
{
    for (const char* text : {"", "{}", "8715E353-DBC6-434D-A70E-65C14330309A",
                             "{8715E353-DBC6-434D-A70E-65C14330309A", "{8715E353-DBC6-434D-A70E-65C14330309G}",
                             "{8715E353DDBC6-434D-A70E-65C14330309A}", "{8715E353-DBC6-434D-A70E-65C14330309AB}",
                             "{+715E353-DBC6-434D-A70E-65C14330309A}"})
        EXPECT_FALSE(GUID::parse(text)) << text;
}

TEST(Bstr, KeepsLengthPrefixAndTerminator)
{
    BSTR s = SysAllocString(u"下载abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(s[5], 0);
    SysFreeString(s);

    const char16_t withZero[] = {u'a', 0, u'b'};
    BSTR z = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(Bstr::toUtf8(z), std::string("a\0b", 3));
    SysFreeString(z);

    BSTR blank = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(SysStringLen(blank), 2u);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(blank[1], 0);
    SysFreeString(blank);
}

TEST(Bstr, NullIsTheEmptyText)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(Bstr::toUtf8(nullptr), "");
    Bstr empty = Bstr::fromUtf8("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(Bstr, OwnerMovesAndReceives)
{
    Bstr a = Bstr::fromUtf8("http://h/视频.flv");
    Bstr b = std::move(a);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b.utf8(), "http://h/视频.flv");
    *b.receive() = SysAllocString(u"x");
    EXPECT_EQ(b.utf8(), "x");
}

struct Utf16Case
{
    std::u16string wide;
    std::string utf8;
};

TEST(Utf16, ConvertsValidTextBothWays)
{
    const Utf16Case cases[] = {
        {u"", ""},
        {u"http://127.0.0.1/a.flv", "http://127.0.0.1/a.flv"},
        {u"方法Echo", "\xE6\x96\xB9\xE6\xB3\x95" "Echo"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\u00E9\u07FF\u0800\uFFFF", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf16::toUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf16::fromUtf8(c.utf8), c.wide);
    }
}

TEST(Utf16, ReplacesLoneSurrogates)
{
    const Utf16Case cases[] = {
        {std::u16string{u'a', char16_t(0xD800), u'b'}, "a\xEF\xBF\xBD" "b"},
        {std::u16string{char16_t(0xDC00)}, "\xEF\xBF\xBD"},
        {std::u16string{u'x', char16_t(0xD83D)}, "x\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16::toUtf8(c.wide), c.utf8);
}

TEST(Utf16, ReplacesInvalidUtf8)
{
    const Utf16Case cases[] = {
        {u"\uFFFD", "\xFF"},
        {u"a\uFFFD", "a\xE6\x96"},            // cut short
        {u"\uFFFD\uFFFD", "\xC0\xAF"},        // over-long '/'
        {u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"}, // an encoded surrogate
        {u"\uFFFDb", "\xE6" "b"},
        {u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"}, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16::fromUtf8(c.utf8), c.wide) << c.utf8;
}
