#include "browse/PlayFailure.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

TEST(PlayFailure, WhatThePersonReads)
{
    struct Case
    {
        const char* engine;
        const char* player;
        const char* shown;
    };
    const Case cases[] = {
        // The engine's texts (POCO exceptions' display texts).
        {"Data error: Header: Forbidden", "", "无法获取视频：服务器拒绝访问 (403)"},
        {"HTTP Exception: Range request refused: 404 Not Found", "", "无法获取视频：服务器上没有这个视频 (404)"},
        {"Data error: Header: Service Unavailable", "", "无法获取视频：服务器繁忙 (503)"},
        {"Net Exception: Connection refused", "", "无法获取视频：无法连接服务器"},
        {"Timeout", "", "无法获取视频：服务器没有响应"},
        {"Host not found: nowhere.example", "", "无法获取视频：找不到服务器"},
        // The player's text when the engine said nothing.
        {"", "http: HTTP error 403 Forbidden", "无法获取视频：服务器拒绝访问 (403)"},
        {"", "HTTP error 451 Unavailable For Legal Reasons", "无法获取视频：服务器拒绝了请求 (451)"},
        {"", "HTTP error 599", "无法获取视频：服务器出错 (599)"},
        // The engine's text wins over the player's.
        {"Data error: Header: Not Found", "HTTP error 403 Forbidden", "无法获取视频：服务器上没有这个视频 (404)"},
        {"something else", "HTTP error 410 Gone", "无法获取视频：服务器上没有这个视频 (410)"},
        // Nothing known: the general sentence, never the server's own words.
        {"", "", PlayFailure::Unknown},
        {"Data error: Header: <b>Buy now</b>", "loading failed", PlayFailure::Unknown},
        {"port 8403 closed", "", PlayFailure::Unknown}, // no status standing alone
        {"", "Video 480x360 decoded\nhttp: HTTP error 404 Not Found\nFailed to open http://h:8080/v.mp4",
         "无法获取视频：服务器上没有这个视频 (404)"}, // the player's lines: only an HTTP status counts
        {"", "Video 480x360 decoded", PlayFailure::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayFailure::describe(c.engine, c.player), c.shown) << c.engine << " | " << c.player;
}

} // namespace
} // namespace kembo::client
