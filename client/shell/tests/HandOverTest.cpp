#include "codec/Codec.h"
#include "shell/app/HandOver.h"
#include "shell/app/StartArguments.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

using Request = HandOver::Request;
const platform::Codec gbk{"GBK"};

TEST(HandOver, WhatASecondStartSends)
{
    struct Case
    {
        std::vector<std::string> arguments;
        Request request;
        std::string payload;
    };
    const Case cases[] = {
        {{}, Request::Show, ""},                              // bring the window up
        {{"AUTOSTART"}, Request::Raise, ""},                  // sends nothing
        {{"autostart", "x"}, Request::Raise, ""},             // two or more: ignored
        {{"kembo://abc"}, Request::Play, std::string("kembo://abc\0", 12)},
        {{"/home/u/v.flv"}, Request::Play, std::string("/home/u/v.flv\0", 14)},
        {{"kembo://播放"}, Request::Play, std::string("kembo://\xB2\xA5\xB7\xC5\0", 13)}, // codec bytes
    };
    for (const Case& c : cases)
    {
        const HandOver::Message message = HandOver::forArguments(c.arguments, gbk);
        EXPECT_EQ(message.request, c.request);
        EXPECT_EQ(message.payload, c.payload);
    }
}

TEST(HandOver, PayloadEndsAtZeroOrLength)
{
    EXPECT_EQ(HandOver::payloadText(std::string("abc\0def", 7), gbk), "abc");
    EXPECT_EQ(HandOver::payloadText("abc", gbk), "abc"); // no zero: the length ends it
    EXPECT_EQ(HandOver::payloadText(std::string("\0abc", 4), gbk), "");
    EXPECT_EQ(HandOver::payloadText(std::string("\xB2\xA5\xB7\xC5\0", 5), gbk), "播放");
}

TEST(HandOver, LinkInterpretation)
{
    const auto link = HandOver::interpret("KEMBO://Abc");
    EXPECT_EQ(link.link, "Abc");
    EXPECT_FALSE(link.direct);
    EXPECT_EQ(HandOver::interpret("kembo://").link, "");
    const auto path = HandOver::interpret("/v.flv");
    EXPECT_EQ(path.link, "/v.flv");
    EXPECT_TRUE(path.direct);
    EXPECT_EQ(HandOver::interpret("kembo:/x").link, "kembo:/x");
}

TEST(HandOver, WireRoundTripInPieces)
{
    const HandOver::Message sent{Request::Play, std::string("kembo://x\0", 10)};
    const std::string wire = HandOver::serialise(sent) + HandOver::serialise({Request::Show, ""});
    std::string buffer;
    bool oversized = false;
    std::vector<HandOver::Message> received;
    for (char byte : wire)
    {
        buffer.push_back(byte);
        while (auto message = HandOver::take(buffer, oversized))
            received.push_back(*message);
        ASSERT_FALSE(oversized);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].request, Request::Play);
    EXPECT_EQ(received[0].payload, sent.payload);
    EXPECT_EQ(received[1].request, Request::Show);
    EXPECT_TRUE(buffer.empty());
}

TEST(HandOver, OversizedLengthIsRefused)
{
    std::string buffer("\x02\xFF\xFF\xFF\x7F", 5);
    bool oversized = false;
    EXPECT_FALSE(HandOver::take(buffer, oversized));
    EXPECT_TRUE(oversized);
}

TEST(StartArguments, Forms)
{
    EXPECT_TRUE(StartArguments::parse({"AutoStart"}).startHidden);
    EXPECT_EQ(StartArguments::parse({"Kembo://AbC"}).startLink, "AbC");
    EXPECT_EQ(StartArguments::parse({"kembo://"}).startLink, "");
    EXPECT_EQ(StartArguments::parse({"kembo:"}).startLink, "kembo:");
    EXPECT_EQ(StartArguments::parse({"a", "b"}).startLink, "");
    EXPECT_FALSE(StartArguments::parse({}).startHidden);
}

} // namespace
} // namespace kembo::client
