#include "stream/MediaTypes.h"

#include <gtest/gtest.h>

#include <string>

using kembo::engine::MediaTypes;

TEST(MediaTypes, LooksUpTellingRows)
{
    const std::pair<const char*, const char*> cases[] = {
        {"flv", "video/x-flv"},
        {"FLV", "video/x-flv"},
        {"fLv", "video/x-flv"},
        {"*", "application/octet-stream"},
        {"", "application/x-"},
        {"swf", "application/x-shockwave-flash"},
        {"mfp", "application/x-shockwave-flash"},
        {"wmv", "video/x-ms-wmv"},
        {"wma", "audio/x-ms-wma"},
        {"asx", "video/x-ms-asf"},
        {"avi", "video/avi"},
        {"mp3", "audio/mp3"},
        {"mp4", "video/mpeg4"},
        {"MP4", "video/mpeg4"},
        {"m4e", "video/mpeg4"},
        {"mpeg", "video/mpg"},
        {"mps", "video/x-mpeg"},
        {"mpa", "video/x-mpg"},
        {"mpv2", "video/mpeg"},
        {"mpga", "audio/rn-mpeg"},
        {"rm", "application/vndrn-realmedia"},
        {"rmvb", "application/vndrn-realmedia-vbr"},
        {"ra", "audio/vndrn-realaudio"},
        {"rmm", "audio/x-pn-realaudio"},
        {"rv", "video/vndrn-realvideo"},
        {"rmi", "audio/mid"},
        {"m3u", "audio/mpegurl"},
        {"xpl", "audio/scpls"},
        {"IVF", "video/x-ivf"},
        {"ivf", "video/x-ivf"},
        {"xhtml", "text/html"},
        {"txt", "text/plain"},
        {"xsl", "text/xml"},
        {"class", "java/*"},
        {"torrent", "application/x-bittorrent"},
        {"001", "application/x-001"},
        {"bmp", "application/x-bmp"},
        {"X_T", "application/x-x_t"},
        // the first of two rows wins
        {"dwf", "Model/vnddwf"},
        {"eps", "application/x-ps"},
        {"ico", "image/x-icon"},
        {"jpe", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"mdb", "application/msaccess"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"ppt", "application/vndms-powerpoint"},
        {"ps", "application/x-ps"},
        {"rtf", "application/msword"},
        {"tif", "image/tiff"},
        {"vsd", "application/vndvisio"},
        {"vst", "application/vndvisio"},
        {"xls", "application/vndms-excel"},
        // no row
        {"mkv", "text/plain"},
        {"f4v", "text/plain"},
        {"mov", "text/plain"},
        {"flv ", "text/plain"},
        {".flv", "text/plain"},
    };
    for (const auto& [extension, type] : cases)
        EXPECT_EQ(MediaTypes::forExtension(extension), type) << "extension '" << extension << "'";
}

TEST(MediaTypes, KeepsAllRowsInTableOrder)
{
    const auto rows = MediaTypes::rows();
    ASSERT_EQ(rows.size(), 339u);
    EXPECT_STREQ(rows.front().extension, "*");
    EXPECT_STREQ(rows.back().extension, "x_t");
    std::size_t gbr = 0;
    while (gbr < rows.size() && std::string(rows[gbr].extension) != "gbr")
        ++gbr;
    ASSERT_LT(gbr + 2, rows.size());
    EXPECT_STREQ(rows[gbr + 1].extension, "");
    EXPECT_STREQ(rows[gbr + 2].extension, "gif");

    int repeated = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        for (std::size_t j = 0; j < i; ++j)
        {
            if (std::string(rows[i].extension) == rows[j].extension)
                ++repeated;
        }
        const std::string type = rows[i].mediaType;
        EXPECT_EQ(type.find("vnd."), std::string::npos) << rows[i].extension;
        EXPECT_NE(type.find('/'), std::string::npos) << rows[i].extension;
    }
    EXPECT_EQ(repeated, 15);
}

TEST(MediaTypes, LaterRowsOfRepeatedExtensionsAreKept)
{
    const auto rows = MediaTypes::rows();
    std::string later;
    for (std::size_t i = 0, seen = 0; i < rows.size(); ++i)
    {
        if (std::string(rows[i].extension) == "jpg" && seen++ == 1)
            later = rows[i].mediaType;
    }
    EXPECT_EQ(later, "application/x-jpg");
}
