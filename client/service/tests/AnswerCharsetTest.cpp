#include "codec/Codec.h"
#include "service/AnswerCharset.h"

#include <gtest/gtest.h>

using kembo::client::AnswerCharset;
using kembo::platform::Codec;

namespace {

std::string gbk(const char* utf8)
{
    return Codec("GBK").fromUtf8(utf8);
}

} // namespace

TEST(AnswerCharsetTest, LabelsAreReadAsBrowsersReadThem)
{
    struct Case
    {
        const char* contentType;
        std::string body;
        const char* text;
    };
    const Case cases[] = {
        // The GB family: GBK beyond GB2312 survives.
        {"text/plain; charset=gb2312", gbk("朱镕基"), "朱镕基"},
        {"text/plain; charset=GB2312", gbk("臺灣"), "臺灣"},
        {"text/html; charset=\"gbk\"", gbk("朱镕基"), "朱镕基"},
        {"text/xml;charset=x-gbk", gbk("臺灣"), "臺灣"},
        {"text/plain; charset=chinese", gbk("镕"), "镕"},
        {"text/plain; charset=csgb2312", gbk("镕"), "镕"},
        {"text/plain; charset=iso-ir-58", gbk("镕"), "镕"},
        {"text/plain; charset=GB_2312-80", gbk("镕"), "镕"},
        {"text/plain; charset=gb18030", "\x94\x39\xFC\x36", "😀"},
        // Western labels cannot be right for this portal: the codec decides.
        {"text/plain; charset=ISO-8859-1", gbk("中国"), "中国"},
        {"text/plain; charset=latin1", gbk("中国"), "中国"},
        {"text/plain; charset=us-ascii", gbk("中国"), "中国"},
        {"text/plain; charset=windows-1252", gbk("中国"), "中国"},
        // None declared, or unknown: the codec.
        {"text/plain", gbk("中国"), "中国"},
        {"", gbk("中国"), "中国"},
        {"text/plain; charset=no-such", gbk("中国"), "中国"},
        // Unicode as declared; one bad byte stays a UTF-8 replacement.
        {"text/xml; charset=UTF-8", "<a>中文</a>", "<a>中文</a>"},
        {"text/plain; charset=utf8", "中文", "中文"},
        {"text/plain; charset=utf-8", "中\xFF文", "中\xEF\xBF\xBD文"},
        {"text/plain; charset=utf-16", "\x2D\x4E\xFD\x56", "中国"},
        {"text/plain; charset=utf-16be", "\x4E\x2D\x56\xFD", "中国"},
        // Other labels iconv knows: as declared.
        {"text/plain; charset=big5", "\xA4\xA4", "中"},
        // A byte-order mark overrides the label and is dropped.
        {"text/plain; charset=gbk", "\xEF\xBB\xBF中文", "中文"},
        {"text/plain", "\xFF\xFE\x2D\x4E", "中"},
        {"text/plain; charset=iso-8859-1", "\xFE\xFF\x4E\x2D", "中"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerCharset::decode(c.body, c.contentType), c.text) << c.contentType;
}

TEST(AnswerCharsetTest, DeclaredLabelIsTheCharsetParameter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"text/plain; charset=GBK", "gbk"},
        {"text/plain;charset=\"GB2312\"", "gb2312"},
        {"text/html; charset= utf-8 ; format=flowed", "utf-8"},
        {"text/plain", ""},
        {"", ""},
        {"text/plain; charset=", ""},
    };
    for (const auto& [contentType, label] : cases)
        EXPECT_EQ(AnswerCharset::declared(contentType), label) << contentType;
    EXPECT_EQ(AnswerCharset::decoderFor("").name(), Codec::ansi().name());
    EXPECT_EQ(AnswerCharset::decoderFor(" GBK ").name(), "GB18030");
}
