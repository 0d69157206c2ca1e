/*
 * Checks the two bounds HttpClient keeps on a download, the number of bytes and the total time.
 * Each test sets one reply at "/file" of its own UpdateOrigin and fetches it through a shared
 * helper, which downloads into an unnamed temporary file. The helper reports the size of that file
 * beside the client's own result, so the tests judge what really reached the disk.
 */
#include "HttpClient.h"
#include "UpdateOrigin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

namespace kembo::updater::test {
namespace {

using namespace std::chrono_literals;

/// A downloaded body's length, and the request's outcome and reason.
struct Outcome
{
    bool ok;
    std::uint64_t written;
    std::string problem;
};

Outcome download(const UpdateOrigin& origin, std::chrono::seconds timeLimit, std::uint64_t maxBytes)
{
    HttpClient http(timeLimit);
    std::FILE* file = std::tmpfile();
    const bool ok = http.download(origin.url("/file"), ::fileno(file), maxBytes);
    // tmpfile() deletes its file on close, so the size has to be read before fclose.
    struct stat info{};
    ::fstat(::fileno(file), &info);
    std::fclose(file);
    return {ok, static_cast<std::uint64_t>(info.st_size), http.lastError()};
}

TEST(HttpClient, BodyStopsAtItsMost)
{
    UpdateOrigin origin;
    UpdateOrigin::Reply endless{200, std::string(64 * 1024, 'e')};
    endless.endless = true;
    origin.set("/file", endless);

    const Outcome outcome = download(origin, 60s, 1 << 20);

    EXPECT_FALSE(outcome.ok);
    // An endless body has no length to refuse up front, so bytes may be written up to the limit, 1
    // << 20 = 1048576, but not past it.
    EXPECT_LE(outcome.written, 1u << 20);
    EXPECT_NE(outcome.problem.find("longer than 1048576 bytes"), std::string::npos) << outcome.problem;
}

TEST(HttpClient, AnnouncedLengthBeyondTheMostFetchesNothing)
{
    UpdateOrigin origin;
    origin.set("/file", std::string(4096, 'a'));

    const Outcome tooLong = download(origin, 60s, 4095);
    // The limit is inclusive: the 4096-byte body fails at 4095 and passes at 4096.
    const Outcome exact = download(origin, 60s, 4096);

    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.written, 0u);
    EXPECT_NE(tooLong.problem.find("longer than 4095 bytes"), std::string::npos) << tooLong.problem;
    EXPECT_TRUE(exact.ok) << exact.problem;
    EXPECT_EQ(exact.written, 4096u);
}

TEST(HttpClient, TrickleEndsAtTheTimeLimit)
{
    UpdateOrigin origin;
    UpdateOrigin::Reply trickle{200, "slow"};
    trickle.trickle = 50ms;
    origin.set("/file", trickle);

    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = download(origin, 1s, 1 << 20);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(outcome.ok);
    // Some bytes must have arrived, so a connection that failed at once cannot pass for the time
    // limit.
    EXPECT_GT(outcome.written, 0u);
    EXPECT_LT(took, 30s);
}

} // namespace
} // namespace kembo::updater::test
