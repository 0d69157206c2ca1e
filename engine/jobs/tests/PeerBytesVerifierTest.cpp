#include "jobs/PeerBytesVerifier.h"

#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kembo::engine::test {
namespace {

using kembo::test::OriginResource;
using kembo::test::TestOrigin;
using Verdict = PeerBytesVerifier::Verdict;

constexpr std::uint64_t Size = 2 * 1024 * 1024;
constexpr std::uint64_t Lied = 1024 * 1024; // [Lied, Lied + LiedLength) holds another file's bytes
constexpr std::uint64_t LiedLength = 300000;
const std::string Holder = "http://10.0.0.7:8000/0123456789abcdef0123456789abcdef.flv";
const std::string Other = "http://10.0.0.8:8000/0123456789abcdef0123456789abcdef.flv";

std::string closedPortUrl()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const auto port = socket.address().port();
    socket.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/v.flv";
}

class PeerBytesVerifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OriginResource video;
        video.size = Size;
        origin.setDefault(video);
        std::ofstream file(data.path(), std::ios::binary);
        file << TestOrigin::content(0, Lied) << TestOrigin::content(Lied, LiedLength, 1)
             << TestOrigin::content(Lied + LiedLength, Size - Lied - LiedLength);
    }

    PeerBytesVerifier::Origin originAt(const std::string& url) const
    {
        PeerBytesVerifier::Origin where;
        where.uri = Poco::URI(url);
        where.referer = url;
        where.total = Size;
        where.timeout = Poco::Timespan(10, 0);
        where.targets = kembo::test::LoopbackHosts::rule();
        return where;
    }

    Verdict check(const std::string& source, std::uint64_t start, std::uint64_t end)
    {
        return verifier.check({source, start, end}, originAt(origin.url("/v.flv")), data.path(), stop);
    }

    TestOrigin origin;
    Poco::TemporaryFile data;
    PeerBytesVerifier verifier;
    std::atomic<bool> stop{false};
};

TEST_F(PeerBytesVerifierTest, PiecesAreComparedWithTheOriginAndWrongOnesFound)
{
    struct Case
    {
        const char* what;
        std::uint64_t start;
        std::uint64_t end;
        Verdict verdict;
    } cases[] = {
        {"the first half", 0, Lied, Verdict::Same},
        {"a small piece", 70000, 71000, Verdict::Same},
        {"the wrong bytes only", Lied, Lied + LiedLength, Verdict::Differs},
        {"a few wrong bytes at the end of the piece", Lied - 3000, Lied + 1096, Verdict::Differs},
        {"after them", Lied + LiedLength, Size, Verdict::Same},
        {"nothing", 5, 5, Verdict::Same},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(Holder, c.start, c.end), c.verdict);
    }
    EXPECT_FALSE(verifier.anyUnchecked());
    EXPECT_GT(verifier.sampledBytes(), 0u);
    EXPECT_LT(verifier.sampledBytes(), Size / 20);
    // Every range asked for was a closed window.
    for (const auto& range : origin.rangesSeen())
        EXPECT_NE(range.back(), '-') << range;
}

TEST_F(PeerBytesVerifierTest, AHoldersPiecesAreKeptApartFromOtherHolders)
{
    check(Holder, 0, 1000);
    check(Other, 1000, 5000);
    check(Holder, 5000, 9000);
    EXPECT_EQ(verifier.holders(), (std::vector<std::string>{Holder, Other}));
    const auto pieces = verifier.takePiecesOf(Holder);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].start, 0u);
    EXPECT_EQ(pieces[1].end, 9000u);
    EXPECT_EQ(verifier.holders(), (std::vector<std::string>{Other}));
    verifier.reset();
    EXPECT_TRUE(verifier.holders().empty());
}

// A vanished origin is asked once; after that pieces are only noted as
// unchecked, and a later check of them finds nothing new.
TEST_F(PeerBytesVerifierTest, AnUnreachableOriginLeavesPiecesUncheckedAndIsNotAskedAgain)
{
    const auto gone = originAt(closedPortUrl());
    EXPECT_EQ(verifier.check({Holder, 0, 1000}, gone, data.path(), stop), Verdict::Unchecked);
    EXPECT_TRUE(verifier.originUnreachable());
    EXPECT_EQ(verifier.check({Holder, Lied, Lied + LiedLength}, gone, data.path(), stop), Verdict::Unchecked);
    EXPECT_TRUE(verifier.anyUnchecked());
    EXPECT_EQ(verifier.checkPending(originAt(origin.url("/v.flv")), data.path(), stop), std::nullopt);
    EXPECT_EQ(origin.requestCount(), 0u);
    EXPECT_TRUE(verifier.anyUnchecked());
    // Another run tries the origin again; there the wrong piece is found.
    verifier.retryOrigin();
    EXPECT_EQ(verifier.checkPending(originAt(origin.url("/v.flv")), data.path(), stop), Holder);
    verifier.vouchForAll();
    EXPECT_FALSE(verifier.anyUnchecked());
}

TEST_F(PeerBytesVerifierTest, AnOriginThatIgnoresRangesCannotCheckButIsNotGone)
{
    OriginResource whole;
    whole.size = Size;
    whole.honourRanges = false;
    origin.setDefault(whole);
    EXPECT_EQ(check(Holder, Lied, Lied + LiedLength), Verdict::Unchecked);
    EXPECT_FALSE(verifier.originUnreachable());
    EXPECT_TRUE(verifier.anyUnchecked());
}

// Before completion: the origin's digest vouches for every byte or, when the
// file does not match it, names every holder that delivered pieces; without
// a digest, pieces that could not be checked are said to be so.
TEST_F(PeerBytesVerifierTest, FinishingNamesTheHoldersOfAFileThatMissesTheDigest)
{
    std::istringstream base64(TestOrigin::sha256Of(Size));
    Poco::Base64Decoder decoder(base64);
    const OriginDigest digest(OriginDigest::Algorithm::Sha256,
                              std::string((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>()));
    const auto finish = [&](const OriginDigest& with) {
        return verifier.finish(originAt(origin.url("/v.flv")), with, data.path(), Size, stop, "url");
    };
    EXPECT_EQ(finish(digest).verdict, PeerBytesVerifier::Final::FileDiffers);
    check(Holder, 0, 1000);
    check(Other, 1000, 2000);
    const auto blamed = finish(digest);
    EXPECT_EQ(blamed.verdict, PeerBytesVerifier::Final::HoldersDiffer);
    EXPECT_EQ(blamed.holders, (std::vector<std::string>{Holder, Other}));
    std::ofstream(data.path(), std::ios::binary) << TestOrigin::content(0, Size);
    EXPECT_EQ(finish(digest).verdict, PeerBytesVerifier::Final::Passed);

    verifier.reset();
    EXPECT_EQ(verifier.check({Holder, 0, 1000}, originAt(closedPortUrl()), data.path(), stop), Verdict::Unchecked);
    EXPECT_EQ(finish(OriginDigest()).verdict, PeerBytesVerifier::Final::PassedUnchecked);
    EXPECT_EQ(finish(digest).verdict, PeerBytesVerifier::Final::Passed);
    EXPECT_FALSE(verifier.anyUnchecked());
    stop = true;
    EXPECT_EQ(finish(digest).verdict, PeerBytesVerifier::Final::Stopped);
}

// About 1 % of each piece, in windows of 4 KiB to 64 KiB, one in each equal
// slice; a piece smaller than the smallest window is compared whole.
TEST(PeerBytesVerifierWindows, WindowsCoverAboutOnePercentSpreadOverThePiece)
{
    struct Case
    {
        std::uint64_t start;
        std::uint64_t length;
        std::size_t windows;
    } cases[] = {
        {0, 1000, 1}, {100, 4096, 1}, {0, 200000, 1}, {5000, 1048576, 1},
        {0, 6553600, 1}, {7, 100 * 1048576ULL, 16}, {0, 1024 * 1048576ULL, 164},
    };
    PeerBytesVerifier verifier;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
        const auto windows = verifier.windowsFor(c.start, c.start + c.length);
        ASSERT_EQ(windows.size(), c.windows);
        std::uint64_t covered = 0;
        std::uint64_t previousLast = 0;
        for (std::size_t i = 0; i < windows.size(); ++i)
        {
            const auto [first, last] = windows[i];
            EXPECT_GE(first, c.start);
            EXPECT_LT(last, c.start + c.length);
            EXPECT_LE(first, last);
            if (i > 0)
                EXPECT_GT(first, previousLast);
            previousLast = last;
            covered += last - first + 1;
        }
        EXPECT_GE(covered, std::min<std::uint64_t>(c.length, std::max<std::uint64_t>(c.length / 100, 4096)));
        EXPECT_LE(covered, std::max<std::uint64_t>(c.length / 100 + 65536, std::min<std::uint64_t>(c.length, 4096)));
    }
    EXPECT_TRUE(verifier.windowsFor(10, 10).empty());
}

} // namespace
} // namespace kembo::engine::test
