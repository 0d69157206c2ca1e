/*
 * These tests feed raw HTTP response heads to the rules that decide whether a source's answer can
 * be used for a file. The helper answer() parses a head with Poco, and the tests then ask whether
 * it is a redirect, whether its body is usable, whether the file has changed since it was first
 * seen, and whether a partial answer starts at the requested offset. The last test covers which
 * header a Validator is taken from, the value that the change check compares.
 */
#include "jobs/SourceAnswer.h"
#include "jobs/Validator.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <sstream>

using kembo::engine::SourceAnswer;
using kembo::engine::Validator;
using Poco::Net::HTTPResponse;

namespace {

// Adds the blank line that ends the header block, so each head has to bring the line end of its
// own last header.
HTTPResponse answer(const std::string& head)
{
    std::istringstream stream(head + "\r\n");
    HTTPResponse response;
    response.read(stream);
    return response;
}

TEST(SourceAnswerTest, RedirectsOfEveryKindAreFollowed)
{
    for (int status : {301, 302, 303, 307, 308})
        EXPECT_TRUE(SourceAnswer::isRedirect(status)) << status;
    for (int status : {200, 300, 304, 305, 400})
        EXPECT_FALSE(SourceAnswer::isRedirect(status)) << status;
}

// text/html is refused only in its bare form; with a charset parameter it passes. A missing type,
// a content encoding other than identity and a transfer encoding beyond plain chunked are refused
// too. refusal() starts from the reason phrase, uses the status number when that is empty, as for
// 503, and gives "OK" for usable answers as well.
TEST(SourceAnswerTest, OnlyTheFilesOwnBytesAreUsable)
{
    struct Case
    {
        const char* head;
        bool usable;
        const char* refusal;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n", true, "OK"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", true, "OK"},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Encoding: identity\r\n", true, "OK"},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nTransfer-Encoding: chunked\r\n", true, "OK"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", false, "OK (type text/html)"},
        {"HTTP/1.1 200 OK\r\n", false, "OK (no type)"},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Encoding: gzip\r\n", false,
         "OK (Content-Encoding gzip)"},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nTransfer-Encoding: gzip, chunked\r\n", false,
         "OK (Transfer-Encoding gzip, chunked)"},
        {"HTTP/1.1 404 Not Found\r\nContent-Type: video/mp4\r\n", false, "Not Found"},
        {"HTTP/1.1 503 \r\nContent-Type: video/mp4\r\n", false, "503"},
    };
    for (const Case& given : cases)
    {
        const HTTPResponse response = answer(given.head);
        EXPECT_EQ(SourceAnswer::isUsable(response), given.usable) << given.head;
        EXPECT_EQ(SourceAnswer::refusal(response), given.refusal) << given.head;
    }
}

// An empty result means that no change was detected. The validator is compared only if one is
// stored and the answer carries the same header; a weak tag differs from the strong one with the
// same text. The length comes from Content-Range, also in a 416 answer, or from Content-Length in
// a 200 answer, and needs a stored total to compare with. A 404 tells nothing about the file, so
// its tag and length are ignored.
TEST(SourceAnswerTest, AnotherVersionIsToldByItsValidatorOrItsLength)
{
    const Validator tag(Validator::Kind::EntityTag, "\"a\"");
    const Validator date(Validator::Kind::LastModified, "Thu, 01 Jan 2026 00:00:00 GMT");
    const std::string part = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\n";
    struct Case
    {
        std::string head;
        Validator stored;
        std::optional<std::uint64_t> total;
        std::string change;
    };
    const Case cases[] = {
        {part + "ETag: \"a\"\r\nContent-Range: bytes 5-9/10\r\n", tag, 10, ""},
        {part + "ETag: \"b\"\r\nContent-Range: bytes 5-9/10\r\n", tag, 10, "ETag \"a\" became \"b\""},
        {part + "ETag: W/\"a\"\r\nContent-Range: bytes 5-9/10\r\n", tag, 10, "ETag \"a\" became W/\"a\""},
        {part + "Content-Range: bytes 5-9/10\r\n", tag, 10, ""},
        {part + "Last-Modified: Fri, 02 Jan 2026 00:00:00 GMT\r\n", date, std::nullopt,
         "Last-Modified Thu, 01 Jan 2026 00:00:00 GMT became Fri, 02 Jan 2026 00:00:00 GMT"},
        {part + "ETag: \"b\"\r\nContent-Range: bytes 5-9/10\r\n", Validator(), 10, ""},
        {part + "Content-Range: bytes 5-9/12\r\n", Validator(), 10, "length 10 became 12"},
        {part + "Content-Range: bytes 5-9/*\r\n", Validator(), 10, ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 7\r\n", Validator(), 10,
         "length 10 became 7"},
        {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */3\r\n", Validator(), 10,
         "length 10 became 3"},
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 7\r\nETag: \"b\"\r\n", tag, 10,
         ""},
        {part + "Content-Range: bytes 5-9/12\r\n", Validator(), std::nullopt, ""},
    };
    for (const Case& given : cases)
    {
        EXPECT_EQ(SourceAnswer::versionChange(answer(given.head), given.stored, given.total), given.change)
            << given.head;
    }
}

// The unknown total "*" is accepted because only the start has to match. A 200 answer is refused
// even for offset 0, where its body would begin at the right byte, and so is a 206 without
// Content-Range.
TEST(SourceAnswerTest, OnlyAPartStartingWhereAskedFits)
{
    const std::string part = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\n";
    EXPECT_NO_THROW(SourceAnswer::checkPart(answer(part + "Content-Range: bytes 5-9/10\r\n"), 5));
    EXPECT_NO_THROW(SourceAnswer::checkPart(answer(part + "Content-Range: bytes 5-9/*\r\n"), 5));
    EXPECT_THROW(SourceAnswer::checkPart(answer(part + "Content-Range: bytes 6-9/10\r\n"), 5),
                 Poco::Net::HTTPException);
    EXPECT_THROW(SourceAnswer::checkPart(answer(part), 5), Poco::Net::HTTPException);
    EXPECT_THROW(SourceAnswer::checkPart(answer("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"), 0),
                 Poco::Net::HTTPException);
}

// A weak tag is passed over, so the date is used if there is one and the result is empty
// otherwise. A validator with an empty value counts as empty whatever its kind.
TEST(SourceAnswerTest, ValidatorIsTheStrongTagElseTheDate)
{
    const std::string date = "Last-Modified: Thu, 01 Jan 2026 00:00:00 GMT\r\n";
    EXPECT_EQ(Validator::of(answer("HTTP/1.1 200 OK\r\nETag: \"x\"\r\n" + date)),
              Validator(Validator::Kind::EntityTag, "\"x\""));
    EXPECT_EQ(Validator::of(answer("HTTP/1.1 200 OK\r\nETag: W/\"x\"\r\n" + date)),
              Validator(Validator::Kind::LastModified, "Thu, 01 Jan 2026 00:00:00 GMT"));
    EXPECT_TRUE(Validator::of(answer("HTTP/1.1 200 OK\r\nETag: W/\"x\"\r\n")).empty());
    EXPECT_TRUE(Validator::of(answer("HTTP/1.1 200 OK\r\n")).empty());
    EXPECT_TRUE(Validator(Validator::Kind::EntityTag, "").empty());
}

} // namespace
