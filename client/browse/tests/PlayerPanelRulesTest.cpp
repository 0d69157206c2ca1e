#include "browse/DisplayLayout.h"
#include "browse/DownloadTracker.h"
#include "browse/MovieHistory.h"
#include "browse/PlayerChoice.h"
#include "browse/RecommendText.h"
#include "browse/SaveAsPlan.h"
#include "service/AtomicFile.h"
#include "service/EndpointTable.h"
#include "service/tests/TempFolder.h"
#include "file/tests/FolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace kembo::client;
using kembo::client::test::TempFolder;
using Route = PlayerChoice::Route;
using Mode = DisplayLayout::Mode;

TEST(PlayerChoice, FirstMatchingRuleOfTheLowerCasedAddressWins)
{
    const struct
    {
        const char* url;
        const char* type;
        bool realPlayer;
        Route route;
    } cases[] = {
        {"http://h/a.flv", "[flash]", true, Route::FlashVideo},
        {"http://h/A.FLV", "", true, Route::FlashVideo},
        {"http://localhost:8000/0123456789abcdef0123456789abcdef.Mp4", "[mp4]", true, Route::FlashVideo},
        {"http://h/a.flv.wmv", "", true, Route::MediaVideo},
        {"http://h/movie.swf", "[swf]", true, Route::FlashMovie},
        {"http://h/movie.SWF?x=1", "", true, Route::FlashMovie},
        // "[flash]" keeps a .swf away from the Flash control: it falls through.
        {"http://h/movie.swf", "[FLASH]", true, Route::MediaVideo},
        // Only at the very start is ".swf" not a Flash movie.
        {".swf/clip.wmv", "", true, Route::MediaVideo},
        {"http://h/a.rm", "[rm]", true, Route::RealPlayer},
        {"http://h/a.RMVB", "", true, Route::RealPlayer},
        {"http://h/a.rm", "[rm]", false, Route::MediaVideo},
        {"http://h/a.wma", "[wma]", true, Route::MediaAudio},
        {"http://h/a.MP3", "[mp3]", true, Route::MediaAudio},
        {"http://h/a.wmv", "[wmv]", true, Route::MediaVideo},
        {"/home/u/a.avi", "", true, Route::MediaVideo},
        {"", "", true, Route::MediaVideo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerChoice::choose(c.url, c.type, c.realPlayer), c.route) << c.url << " " << c.type;

    EXPECT_EQ(PlayerChoice::kindOf(Route::FlashVideo), PlayerChoice::FlashKind);
    EXPECT_EQ(PlayerChoice::kindOf(Route::FlashMovie), PlayerChoice::FlashKind);
    EXPECT_EQ(PlayerChoice::kindOf(Route::RealPlayer), PlayerChoice::RealPlayerKind);
    EXPECT_EQ(PlayerChoice::kindOf(Route::MediaAudio), PlayerChoice::MediaPlayerKind);
    EXPECT_EQ(PlayerChoice::kindOf(Route::MediaVideo), PlayerChoice::MediaPlayerKind);
}

TEST(DisplayLayout, RegionsOfTheTwoModes)
{
    EXPECT_EQ(DisplayLayout::mainWindowRegion(Mode::Complete, 412, 430),
              (DisplayLayout::Region{{0, 0, 1024, 738}, 0}));
    EXPECT_EQ(DisplayLayout::mainWindowRegion(Mode::Compact, 412, 430),
              (DisplayLayout::Region{{446, 0, 412, 430}, 12}));
    EXPECT_EQ(DisplayLayout::background(Mode::Complete), 130);
    EXPECT_EQ(DisplayLayout::background(Mode::Compact), 300);
    EXPECT_FALSE(DisplayLayout::showsTitle(Mode::Complete));
    EXPECT_TRUE(DisplayLayout::showsTitle(Mode::Compact));
}

TEST(DisplayLayout, PlacesInEachMode)
{
    using Box = DisplayLayout::Box;
    const struct
    {
        int id;
        Box complete;
        Box compact;
    } cases[] = {
        {1004, {514, 7, 0, 0}, {359, 7, 0, 0}},
        {1006, {530, 7, 0, 0}, {375, 7, 0, 0}},
        {1009, {546, 7, 0, 0}, {391, 7, 0, 0}},
        {1012, {489, 7, 0, 0}, {334, 7, 0, 0}},
        {1018, {402, 88, 154, 422}, {502, 88, 154, 422}},
        {1052, {23, 423, 364, 46}, {23, 523, 364, 46}},
        {1038, {17, 58, 376, 280}, {20, 58, 376, 280}},
        {1082, {17, 58, 376, 280}, {20, 58, 376, 280}},
        {1081, {15, 56, 381, 361}, {18, 56, 381, 361}},
        {1117, {58, 365, 299, 11}, {61, 365, 299, 11}},
        {1116, {190, 385, 75, 24}, {193, 385, 75, 24}},
        {1070, {32, 344, 268, 14}, {35, 344, 268, 14}},
        {1071, {300, 344, 81, 14}, {303, 344, 81, 14}},
        {1074, {277, 34, 109, 22}, {277, 34, 109, 22}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DisplayLayout::place(Mode::Complete, c.id), c.complete) << c.id;
        EXPECT_EQ(DisplayLayout::place(Mode::Compact, c.id), c.compact) << c.id;
    }
    // The transport moves three pixels right, nothing else about it changes.
    for (int id : {1065, 1067, 1068, 1069, 1072, 1073})
    {
        const auto complete = DisplayLayout::place(Mode::Complete, id);
        const auto compact = DisplayLayout::place(Mode::Compact, id);
        ASSERT_TRUE(complete && compact) << id;
        EXPECT_EQ(compact->x, complete->x + 3) << id;
        EXPECT_EQ(compact->y, complete->y) << id;
    }
    // Controls that stay where they are have no entry.
    for (int id : {1111, 1021, 1023, 1066, 4711})
        EXPECT_FALSE(DisplayLayout::place(Mode::Compact, id)) << id;
}

TEST(MovieHistory, ExactBytesWithoutLineEndAndOnlyWebOrLocalAddresses)
{
    TempFolder folder;
    ASSERT_TRUE(MovieHistory::write(folder.path(), "http://localhost:8000/视频.flv"));
    std::string bytes;
    ASSERT_TRUE(AtomicFile::read(folder.path() + "XML/history.ini", bytes));
    // 视频 in GBK: CA D3 C6 B5.
    EXPECT_EQ(bytes, "movie=http://localhost:8000/\xCA\xD3\xC6\xB5.flv");
    EXPECT_EQ(MovieHistory::read(folder.path()), std::optional<std::string>("http://localhost:8000/视频.flv"));

    ASSERT_TRUE(MovieHistory::write(folder.path(), "http://a/b.flv"));
    ASSERT_TRUE(AtomicFile::read(folder.path() + "XML/history.ini", bytes));
    EXPECT_EQ(bytes, "movie=http://a/b.flv") << "truncated, not appended";

    ASSERT_TRUE(AtomicFile::write(folder.path() + "XML/history.ini", "url=http://a/b.flv"));
    EXPECT_EQ(MovieHistory::read(folder.path()), std::nullopt);
    std::filesystem::remove(folder.path() + "XML/history.ini");
    EXPECT_EQ(MovieHistory::read(folder.path()), std::nullopt);

    const std::string localFile = folder.path() + "clip.flv";
    ASSERT_TRUE(AtomicFile::write(localFile, "x"));
    const struct
    {
        std::string address;
        bool playable;
    } cases[] = {
        {"http://127.0.0.1:8890/media/1.flv", true},
        {"HTTPS://example.invalid/a.mp4", true},
        {localFile, true},
        {folder.path() + "missing.flv", false},
        {folder.path(), false},
        {"file://" + localFile, false},
        {"ftp://h/a.flv", false},
        {"rtmp://h/a.flv", false},
        {"javascript:alert(1)", false},
        {"av://v4l2:/dev/video0", false},
        {"clip.flv", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieHistory::playable(c.address), c.playable) << c.address;
}

TEST(DownloadTracker, PercentInWholeNumbers)
{
    const struct
    {
        std::uint64_t downloaded, total;
        int percent;
    } cases[] = {{0, 100, 0},     {1, 3, 33},      {99, 100, 99}, {100, 100, 100},
                 {5, 0, 0},       {50000000, 100000000, 50}, // past 42 MB the product needs 64 bits
                 {4294967295ULL, 4294967295ULL, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTracker::percentOf(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
}

TEST(RecommendText, TitleSpaceAndTheVideosAddress)
{
    EndpointTable endpoints;
    EXPECT_EQ(RecommendText::build(endpoints, "示例 视频", "42"),
              "视频名称：示例 视频 http://127.0.0.1:8890/site/play.asp?id=42");
    EXPECT_EQ(RecommendText::build(endpoints, "", ""), "视频名称： http://127.0.0.1:8890/site/play.asp?id=");
}

TEST(SaveAsPlan, ProposedNameAndCopyThatNeverReplaces)
{
    TempFolder folder;
    const std::string source = folder.path() + "data.bin";
    ASSERT_TRUE(AtomicFile::write(source, "video bytes"));
    EXPECT_TRUE(SaveAsPlan::copyWithoutOverwrite(source, folder.path() + "copy.flv"));
    std::string bytes;
    ASSERT_TRUE(AtomicFile::read(folder.path() + "copy.flv", bytes));
    EXPECT_EQ(bytes, "video bytes");

    ASSERT_TRUE(AtomicFile::write(folder.path() + "kept.flv", "older"));
    EXPECT_FALSE(SaveAsPlan::copyWithoutOverwrite(source, folder.path() + "kept.flv"));
    ASSERT_TRUE(AtomicFile::read(folder.path() + "kept.flv", bytes));
    EXPECT_EQ(bytes, "older");
    EXPECT_FALSE(SaveAsPlan::copyWithoutOverwrite(folder.path() + "missing", folder.path() + "other.flv"));

    // Without an engine there is no job: never ready.
    const SaveAsPlan plan(EngineCalls(nullptr), "http://h/a.flv");
    EXPECT_EQ(plan.verdict(), SaveAsPlan::Verdict::NotFinished);
    EXPECT_EQ(plan.proposedName("/home/u/Documents", "标题"), "/home/u/Documents/标题");
}

TEST(SaveAsPlan, TheProposedNameIsOneFileNameInTheFolder)
{
    const struct
    {
        const char* title;
        const char* name;
    } cases[] = {
        {"新闻联播", "新闻联播"},
        {"../../.bashrc", "_.._.bashrc"},
        {"a/b", "a_b"},
        {".hidden", "hidden"},
        {" . .x", "x"},
        {"tab\there\x01", "tabhere"},
        {"..", "未命名"},
        {"", "未命名"},
        {"v1.0 final", "v1.0 final"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsPlan::fileNameOf(c.title), c.name) << c.title;

    std::string longTitle;
    for (int i = 0; i < 100; ++i)
        longTitle += "长";
    const std::string cut = SaveAsPlan::fileNameOf(longTitle);
    EXPECT_EQ(cut.size(), 198u) << "whole characters of 3 bytes, at most 200 bytes";
    EXPECT_EQ(longTitle.rfind(cut, 0), 0u);
}

TEST(SaveAsPlan, TheCopyAppearsWholeOrNotAtAll)
{
    TempFolder folder;
    const std::string source = folder.path() + "data.bin";
    const std::string bytes(SaveAsPlan::ChunkBytes * 2 + 5, 'v');
    ASSERT_TRUE(AtomicFile::write(source, bytes));
    const auto names = [&] { return kembo::platform::test::folderNames(folder.path()); };

    std::vector<std::uint64_t> steps;
    const std::string target = folder.path() + "片子.flv";
    EXPECT_TRUE(SaveAsPlan::copyWithoutOverwrite(source, target, [&](std::uint64_t copied, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        EXPECT_FALSE(std::filesystem::exists(target)) << "the name appears only when the copy is whole";
        steps.push_back(copied);
        return true;
    }));
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{SaveAsPlan::ChunkBytes, SaveAsPlan::ChunkBytes * 2, bytes.size()}));
    std::string copied;
    ASSERT_TRUE(AtomicFile::read(target, copied));
    EXPECT_EQ(copied, bytes);
    EXPECT_EQ(names(), "XML,data.bin,片子.flv");

    std::string error;
    EXPECT_FALSE(SaveAsPlan::copyWithoutOverwrite(
        source, folder.path() + "stopped.flv", [](std::uint64_t, std::uint64_t) { return false; }, &error));
    EXPECT_EQ(names(), "XML,data.bin,片子.flv") << "a stopped copy leaves nothing";

    error.clear();
    EXPECT_FALSE(SaveAsPlan::copyWithoutOverwrite(source, folder.path() + "missing/a.flv", {}, &error));
    EXPECT_FALSE(error.empty()) << "a failure says why";
    error.clear();
    EXPECT_FALSE(SaveAsPlan::copyWithoutOverwrite(source, target, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names(), "XML,data.bin,片子.flv");
}
