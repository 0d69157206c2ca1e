#pragma once

#include "browse/PageCommandHost.h"

#include <string>

namespace kembo::shared {
class Idownload;
}

namespace kembo::client {

/// The main window's page commands: the action word of a captured command
/// URL (already decoded once) picks one row of a fixed table; the first
/// match wins and any other word does nothing. List files are edited here,
/// the engine is called here, everything else goes to the host.
///
/// User-interface thread (the engine and the host live there).
class PageCommandDispatcher
{
public:
    /// What a command did, for the trace and the tests.
    enum class Outcome
    {
        Done,
        Ignored ///< unknown word, no word, or a deletion without an id
    };

    static constexpr const char* PlayListPage = "XML/Play_List.html";
    static constexpr const char* FavouritesPage = "XML/Favorite.htm";
    static constexpr const char* RecordIdXPath = "VideoLists/VideoList/videoid";

    /// `engine` may be null (nothing of the engine then happens).
    PageCommandDispatcher(std::string programFolder, PageCommandHost& host, shared::Idownload* engine);

    Outcome dispatch(const std::string& commandUrl);

private:
    using Handler = Outcome (PageCommandDispatcher::*)(const std::string& commandUrl,
                                                       const PageCommandHost::Video& video);
    struct Row
    {
        const char* action;
        Handler handler;
    };
    static const Row Table[];

    Outcome addToDownloadList(const std::string&, const PageCommandHost::Video& video);
    Outcome buffered(const std::string&, const PageCommandHost::Video&);
    Outcome stopDownload(const std::string&, const PageCommandHost::Video& video);
    Outcome recommend(const std::string&, const PageCommandHost::Video& video);
    Outcome addToFavourites(const std::string&, const PageCommandHost::Video& video);
    Outcome play(const std::string& commandUrl, const PageCommandHost::Video&);
    Outcome saveAs(const std::string&, const PageCommandHost::Video& video);
    Outcome startJob(const std::string&, const PageCommandHost::Video& video);
    Outcome stopJob(const std::string&, const PageCommandHost::Video& video);
    Outcome deleteDownload(const std::string&, const PageCommandHost::Video& video);
    Outcome deleteAllDownloads(const std::string&, const PageCommandHost::Video&);
    Outcome deleteFavourite(const std::string&, const PageCommandHost::Video& video);
    Outcome deleteAllFavourites(const std::string&, const PageCommandHost::Video&);
    Outcome search(const std::string& commandUrl, const PageCommandHost::Video&);

    void removeFile(const char* relativeName) const;

    std::string m_programFolder;
    PageCommandHost& m_host;
    shared::Idownload* m_engine;
};

} // namespace kembo::client
