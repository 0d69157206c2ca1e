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
        std::string payload;        // current form: UTF-8 as given
        std::string classicPayload; // an older start's: codec bytes and a zero
    };
    const Case cases[] = {
        {{}, Request::Show, "", ""},                  // bring the window up
        {{"AUTOSTART"}, Request::Raise, "", ""},      // sends nothing
        {{"autostart", "x"}, Request::Raise, "", ""}, // two or more: ignored
        {{"kembo://abc"}, Request::Play, "kembo://abc", std::string("kembo://abc\0", 12)},
        {{"/home/u/v.flv"}, Request::Play, "/home/u/v.flv", std::string("/home/u/v.flv\0", 14)},
        {{"kembo://播放"}, Request::Play, "kembo://播放", std::string("kembo://\xB2\xA5\xB7\xC5\0", 13)},
        {{"Kembo Überraschung.mp4"}, Request::Play, "Kembo Überraschung.mp4", ""}, // GBK has no Ü
    };
    for (const Case& c : cases)
    {
        const HandOver::Message message = HandOver::forArguments(c.arguments);
        EXPECT_EQ(message.request, c.request);
        EXPECT_EQ(message.payload, c.payload);
        EXPECT_EQ(message.form, HandOver::Form::Current);
        EXPECT_EQ(HandOver::payloadText(message, gbk), c.payload);
        const HandOver::Message classic = HandOver::classicForArguments(c.arguments, gbk);
        EXPECT_EQ(classic.request, c.request);
        EXPECT_EQ(classic.form, HandOver::Form::Classic);
        if (!c.classicPayload.empty() || c.payload.empty())
        {
            EXPECT_EQ(classic.payload, c.classicPayload);
        }
    }
}

TEST(HandOver, ClassicPayloadEndsAtZeroOrLength)
{
    const auto classic = [](std::string payload) {
        return HandOver::Message{Request::Play, std::move(payload), HandOver::Form::Classic};
    };
    EXPECT_EQ(HandOver::payloadText(classic(std::string("abc\0def", 7)), gbk), "abc");
    EXPECT_EQ(HandOver::payloadText(classic("abc"), gbk), "abc"); // no zero: the length ends it
    EXPECT_EQ(HandOver::payloadText(classic(std::string("\0abc", 4)), gbk), "");
    EXPECT_EQ(HandOver::payloadText(classic(std::string("\xB2\xA5\xB7\xC5\0", 5)), gbk), "播放");
}

TEST(HandOver, BothFormsOnTheWire)
{
    struct Case
    {
        std::string wire;
        Request request;
        HandOver::Form form;
        std::string text;
    };
    const Case cases[] = {
        // what the program sends since the version byte
        {HandOver::serialise(HandOver::forArguments({"Kembo Überraschung.mp4"})), Request::Play, HandOver::Form::Current,
         "Kembo Überraschung.mp4"},
        {std::string("\xB2\x01\0\0\0\0", 6), Request::Show, HandOver::Form::Current, ""},
        // what an older start sends: no version byte, GBK and a zero
        {std::string("\x02\x05\0\0\0\xB2\xA5\xB7\xC5\0", 10), Request::Play, HandOver::Form::Classic, "播放"},
        {std::string("\x01\0\0\0\0", 5), Request::Show, HandOver::Form::Classic, ""},
        {std::string("\x07\0\0\0\0", 5), Request::Raise, HandOver::Form::Classic, ""}, // unknown request
        {std::string("\xB2\x09\0\0\0\0", 6), Request::Raise, HandOver::Form::Current, ""},
    };
    for (const Case& c : cases)
    {
        std::string buffer = c.wire;
        bool oversized = true;
        const auto message = HandOver::take(buffer, oversized);
        ASSERT_TRUE(message) << c.text;
        EXPECT_FALSE(oversized);
        EXPECT_EQ(message->request, c.request);
        EXPECT_EQ(message->form, c.form);
        EXPECT_EQ(HandOver::payloadText(*message, gbk), c.text);
        EXPECT_TRUE(buffer.empty());
    }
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
    const HandOver::Message sent{Request::Play, std::string("kembo://x\0", 10), HandOver::Form::Classic};
    const std::string wire = HandOver::serialise(sent) + HandOver::serialise({Request::Show, ""})
                             + HandOver::serialise(HandOver::forArguments({"kembo://ü"}));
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
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].request, Request::Play);
    EXPECT_EQ(received[0].payload, sent.payload);
    EXPECT_EQ(received[0].form, HandOver::Form::Classic);
    EXPECT_EQ(received[1].request, Request::Show);
    EXPECT_EQ(received[1].form, HandOver::Form::Current);
    EXPECT_EQ(received[2].payload, "kembo://ü");
    EXPECT_TRUE(buffer.empty());
}

TEST(HandOver, OversizedLengthIsRefused)
{
    for (std::string buffer : {std::string("\x02\xFF\xFF\xFF\x7F", 5), std::string("\xB2\x02\xFF\xFF\xFF\x7F", 6)})
    {
        bool oversized = false;
        EXPECT_FALSE(HandOver::take(buffer, oversized));
        EXPECT_TRUE(oversized);
    }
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
