#include "browse/DownloadTracker.h"
#include "browse/ListDocuments.h"
#include "browse/VideoLists.h"
#include "service/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kembo::client;
using kembo::client::test::TempFolder;
using Outcome = VideoLists::Outcome;

namespace {

// Something the program cannot write in place of a path, as a full disk
// would refuse the write (the tests run as root: permissions would not).
void block(const std::string& path, bool asFile)
{
    std::filesystem::remove_all(path);
    if (asFile)
        std::ofstream(path) << "in the way";
    else
        std::filesystem::create_directories(path + "/inside");
}

} // namespace

TEST(VideoLists, AnAddThatCannotBeWrittenSaysItFailed)
{
    struct Case
    {
        const char* name;
        const char* blocked; ///< relative path made unwritable, or nullptr
        bool asFile;
        Outcome favourites;
        Outcome downloads;
        std::size_t completions; ///< the download is tracked only once listed
    };
    const Case cases[] = {
        {"writable", nullptr, false, Outcome::Added, Outcome::Added, 1},
        {"favourites in the way", ListDocuments::FavoriteList, false, Outcome::Failed, Outcome::Added, 1},
        {"download list in the way", ListDocuments::PlayList, false, Outcome::Added, Outcome::Failed, 0},
        {"no list folder", "XML", true, Outcome::Failed, Outcome::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RecentText recent;
        ListDocuments lists(folder.path(), recent);
        DownloadTracker tracker(EngineCalls(nullptr), lists);
        const VideoLists videos(lists, EngineCalls(nullptr), tracker);
        if (c.blocked)
            block(folder.path() + c.blocked, c.asFile);

        const VideoLists::Video video{"http://h/a.flv", "片子", "7", "[flv]"};
        EXPECT_EQ(videos.addToFavourites(video), c.favourites);
        EXPECT_EQ(videos.addToFavourites(video), c.favourites) << "already listed still counts as added";
        EXPECT_EQ(videos.addToDownloadList(video), c.downloads);
        EXPECT_EQ(tracker.completions().size(), c.completions);
        EXPECT_EQ(videos.addToFavourites({"", "片子", "7", "[flv]"}), Outcome::Nothing);
        EXPECT_EQ(videos.addToDownloadList({"http://h/a.flv", "片子", "", "[flv]"}), Outcome::Nothing);
    }
}
