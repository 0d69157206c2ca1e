#include "jobs/PieceDigests.h"
#include "jobs/UncheckedRanges.h"

#include "TempFolder.h"
#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kembo::engine::test {
namespace {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;

constexpr std::uint64_t Piece = PieceDigests::MinPieceSize;
const std::string Hex(64, 'a');

std::string listText(std::uint64_t pieceSize, std::uint64_t length, int lines)
{
    std::string text = "sha256-pieces 1\npiece-size " + std::to_string(pieceSize) + "\nlength " +
                       std::to_string(length) + "\n";
    for (int i = 0; i < lines; ++i)
        text += Hex + "\n";
    return text;
}

TEST(PieceDigestsTest, ListsParseOnlyWhenEveryLineIsRight)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"two pieces, the last one short", listText(Piece, Piece + 1, 2), true},
        {"CR LF lines", "sha256-pieces 1\r\npiece-size 16384\r\nlength 3\r\n" + Hex + "\r\n", true},
        {"an empty file", listText(Piece, 0, 0), true},
        {"one digest too few", listText(Piece, Piece + 1, 1), false},
        {"one digest too many", listText(Piece, Piece, 2), false},
        {"another version", "sha256-pieces 2\npiece-size 16384\nlength 3\n" + Hex + "\n", false},
        {"pieces too small", listText(Piece - 1, 3, 1), false},
        {"pieces too large", listText(PieceDigests::MaxPieceSize + 1, 3, 1), false},
        {"a signed length", "sha256-pieces 1\npiece-size 16384\nlength +3\n" + Hex + "\n", false},
        {"a short digest", "sha256-pieces 1\npiece-size 16384\nlength 3\n" + Hex.substr(1) + "\n", false},
        {"not hex", "sha256-pieces 1\npiece-size 16384\nlength 3\n" + std::string(64, 'g') + "\n", false},
        {"a huge count in a small text", listText(Piece, 1ULL << 60, 1), false},
        {"fields swapped", "sha256-pieces 1\nlength 3\npiece-size 16384\n" + Hex + "\n", false},
        {"a media file", std::string(100, '\x01'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PieceDigests::parse(c.text).has_value(), c.valid) << c.what;
}

TEST(PieceDigestsTest, PiecesOverARangeAndTheirBytes)
{
    const auto list = PieceDigests::parse(listText(Piece, 2 * Piece + 10, 3));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->piecesOver(0, 1), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_EQ(list->piecesOver(Piece - 1, Piece + 1), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(list->piecesOver(Piece, 2 * Piece), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(list->piecesOver(5, 5), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(list->bytesOf(2), (std::pair<std::uint64_t, std::uint64_t>{2 * Piece, 2 * Piece + 10}));
}

// The list an origin publishes beside its media, fetched as the engine does,
// against a stored copy with one changed byte in its second piece.
TEST(PieceDigestsTest, AFetchedListFindsTheChangedPiece)
{
    const std::uint64_t size = 3 * Piece - 7;
    TestOrigin origin;
    OriginResource media;
    media.size = size;
    media.pieceListSize = Piece;
    origin.setResource("/m/v.flv", media);
    origin.setResource("/m/bare.flv", OriginResource());
    const std::atomic<bool> running{false};
    const kembo::platform::TargetRule loopback = kembo::test::LoopbackHosts::rule();
    EXPECT_FALSE(PieceDigests::fetch(Poco::URI(origin.url("/m/bare.flv")), Poco::Timespan(10, 0), "", running, loopback));
    const auto list = PieceDigests::fetch(Poco::URI(origin.url("/m/v.flv")), Poco::Timespan(10, 0), "", running, loopback);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 3u);
    EXPECT_EQ(list->length(), size);

    TempFolder folder("pieces");
    const std::string path = folder.path() + "v.flv";
    std::string bytes = TestOrigin::content(0, size);
    bytes[Piece + 5] = static_cast<char>(~bytes[Piece + 5]);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_TRUE(list->pieceMatches(0, path));
    EXPECT_FALSE(list->pieceMatches(1, path));
    EXPECT_TRUE(list->pieceMatches(2, path));
    EXPECT_FALSE(list->pieceMatches(3, path));
}

TEST(UncheckedRangesTest, RangesReplaceWhatTheyCoverAndFormatInOrder)
{
    UncheckedRanges ranges;
    ranges.add(100, 200, "a");
    ranges.add(0, 50, "b");
    ranges.add(150, 300, "c");
    EXPECT_EQ(ranges.format(), "0-50,100-150,150-300");
    ranges.add(50, 60, "b");
    ranges.add(60, 100, "b");
    EXPECT_EQ(ranges.ranges().size(), 3u) << "chunks of one holder in a row make one range";
    EXPECT_EQ(ranges.format(), "0-100,100-150,150-300");
    ranges.remove(50, 100);
    EXPECT_EQ(ranges.sourcesIn(120, 160), (std::vector<std::string>{"a", "c"}));
    ranges.remove(20, 160);
    EXPECT_EQ(ranges.format(), "0-20,160-300");
    EXPECT_EQ(ranges.firstFrom(20), 160u);
    EXPECT_EQ(ranges.firstFrom(10), 10u);
    EXPECT_FALSE(ranges.firstFrom(300));
    EXPECT_TRUE(ranges.overlaps(299, 400));
    EXPECT_FALSE(ranges.overlaps(20, 160));
    const auto back = UncheckedRanges::parse(ranges.format(), 300);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), ranges.format());
    EXPECT_FALSE(UncheckedRanges::parse(ranges.format(), 299));
}

} // namespace
} // namespace kembo::engine::test
