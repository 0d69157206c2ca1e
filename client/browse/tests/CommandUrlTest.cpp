#include "browse/CommandUrl.h"
#include "browse/ListDocuments.h"
#include "codec/Codec.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

struct DecodeCase
{
    const char* name;
    std::string encoded;
    std::string expected;
};

const platform::Codec gbk{"GBK"};

TEST(CommandUrl, DecodesEachQueryPieceOnce)
{
    const DecodeCase cases[] = {
        {"utf8 from encodeURIComponent",
         "http://h/v.flv?id=12&caption=%E6%96%B0%E9%97%BB&action=%E6%92%AD%E6%94%BE",
         "http://h/v.flv?id=12&caption=新闻&action=播放"},
        {"gbk from a portal page", "http://h/v.flv?id=3&action=%B2%A5%B7%C5", "http://h/v.flv?id=3&action=播放"},
        {"decoded once only", "x?caption=100%2541", "x?caption=100%41"},
        {"encoded ampersand stays inside the text", "x?caption=A%26B&type=%5Bmp3%5D", "x?caption=A＆B&type=[mp3]"},
        {"a value cannot start a parameter", "x?id=1&caption=%E7%9C%8B%26action%3D%E5%88%A0%3Faction%3D&action=%E6%92%AD",
         "x?id=1&caption=看＆action=删？action=&action=播"},
        {"gbk value with an ampersand", "x?caption=%D6%D0%26%B9%FA", "x?caption=中＆国"},
        {"escaped control marks become blanks", "x?caption=a%01b%02c", "x?caption=a b c"},
        {"a raw question mark in the address stays", "http://h/get?f=1?id=5&caption=x", "http://h/get?f=1?id=5&caption=x"},
        {"plus stays a plus", "x?caption=a+b", "x?caption=a+b"},
        {"lone percent kept", "x?caption=50%&type=%G1", "x?caption=50%&type=%G1"},
        {"path before the query untouched", "http://h/a%20b.flv?id=1", "http://h/a%20b.flv?id=1"},
        {"no query", "http://h/a%20b.flv", "http://h/a%20b.flv"},
        {"empty pieces kept", "x?&&id=1&", "x?&&id=1&"},
        {"raw utf8 passes", "x?caption=新闻", "x?caption=新闻"},
        // The media URL before our boundary (the last "?id=") is the engine's key: byte for byte.
        {"media URL with an escaped query of its own", "http://h/stream.asp?f=a%26b.flv?id=5&caption=%E6%96%B0",
         "http://h/stream.asp?f=a%26b.flv?id=5&caption=新"},
        {"media URL with parameters of ours in its query",
         "http://h/v.flv?action=%E5%85%A8&id=9?id=5&action=%E6%92%AD", "http://h/v.flv?action=%E5%85%A8&id=9?id=5&action=播"},
        {"media URL in GBK bytes", "http://h/%D6%D0.flv?x=%3F?id=5", "http://h/%D6%D0.flv?x=%3F?id=5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandUrl::decode(c.encoded, gbk), c.expected) << c.name;
}

TEST(CommandUrl, UrlParameterSeesTheDecodedText)
{
    const std::string url = CommandUrl::decode(
        "http://127.0.0.1:8890/media/1.flv?id=1&caption=%E6%96%B0%E9%97%BB%20%E4%B8%80&type=%5Bflv%5D"
        "&action=%E5%8A%A0%E5%85%A5%E4%B8%8B%E8%BD%BD%E5%88%97%E8%A1%A8",
        gbk);
    EXPECT_EQ(ListDocuments::urlParameter(url, ""), "http://127.0.0.1:8890/media/1.flv");
    EXPECT_EQ(ListDocuments::urlParameter(url, "caption"), "新闻 一");
    EXPECT_EQ(ListDocuments::urlParameter(url, "type"), "[flv]");
    EXPECT_EQ(ListDocuments::urlParameter(url, "action"), "加入下载列表");
}

TEST(CommandUrl, Utf8Validity)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"abc", true},
        {"新闻", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xB2\xA5\xB7\xC5", false},   // GBK 播放
        {"\xC0\xAF", false},           // overlong '/'
        {"\xED\xA0\x80", false},       // surrogate
        {"\xE6\x96", false},           // cut short
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(CommandUrl::isValidUtf8(bytes), valid) << bytes;
}

} // namespace
} // namespace kembo::client
