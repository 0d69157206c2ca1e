#include "jobs/ChunkedDecoder.h"

#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <string>

using kembo::engine::ChunkedDecoder;

namespace {

struct Decoded
{
    std::string body;
    bool finished = false;
};

// Feeds `raw` in pieces of `piece` bytes, as reads from a socket would.
Decoded decodeInPieces(const std::string& raw, std::size_t piece)
{
    ChunkedDecoder decoder;
    Decoded decoded;
    for (std::size_t at = 0; at < raw.size(); at += piece)
    {
        std::string part = raw.substr(at, piece);
        const std::size_t count = decoder.decode(part.data(), part.size());
        decoded.body.append(part.data(), count);
    }
    decoded.finished = decoder.finished();
    return decoded;
}

TEST(ChunkedDecoderTest, BodyAndEndAreTheSameForPiecesOfAnySize)
{
    struct Case
    {
        const char* name;
        std::string raw;
        std::string body;
        bool finished;
    };
    const Case cases[] = {
        {"TwoChunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", true},
        {"UpperCaseSizeAndExtension", "A;name=value\r\n0123456789\r\n0\r\n\r\n", "0123456789", true},
        {"Trailer", "3\r\nabc\r\n0\r\nExpires: never\r\n\r\n", "abc", true},
        {"BareLineFeeds", "3\nabc\n0\n\n", "abc", true},
        {"BytesAfterTheEndIgnored", "1\r\nx\r\n0\r\n\r\nHTTP/1.1 200", "x", true},
        {"CutInsideAChunk", "5\r\nhel", "hel", false},
        {"CutBeforeTheLastChunk", "5\r\nhello\r\n", "hello", false},
        {"CutInsideTheTrailer", "5\r\nhello\r\n0\r\n", "hello", false},
        {"Empty", "", "", false},
    };
    for (const Case& given : cases)
    {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}})
        {
            const Decoded decoded = decodeInPieces(given.raw, piece);
            EXPECT_EQ(decoded.body, given.body) << given.name << " in pieces of " << piece;
            EXPECT_EQ(decoded.finished, given.finished) << given.name << " in pieces of " << piece;
        }
    }
}

TEST(ChunkedDecoderTest, FramingThatIsNotChunkedIsRefused)
{
    const char* broken[] = {
        "xyz\r\n",                         // no size
        "\r\n",                            // empty size line
        "5\r\nhelloX\r\n",                 // no line end after the chunk
        "5g\r\nhello\r\n",                 // bad character in the size
        "10000000000000000\r\n",           // beyond 64 bits
    };
    for (const char* raw : broken)
    {
        EXPECT_THROW(decodeInPieces(raw, 3), Poco::Net::HTTPException) << raw;
    }
}

} // namespace
