#pragma once

#include <cstdint>
#include <string>

namespace kembo::client {

/// One list load's blocking part, run on a worker thread: fetch the list
/// address and save the answer when it parses. The page count of the saved
/// answer is the result; 0 means a failed fetch or an answer that did not
/// parse (nothing written) or one that has no pages (saved, but the caller
/// shows nothing new).
///
/// Loads can overlap (a slow portal, a person who clicks on): each saves its
/// answer in a file of its own, and the user-interface thread moves into
/// place, as "XML/Video.xml", only the answer of the list still chosen.
/// Any thread; nothing throws.
class ListFetch
{
public:
    static constexpr const char* VideoList = "XML/Video.xml";
    static constexpr const char* VideoListRoot = "VideoLists";
    static constexpr const char* PlainPage = "XML/videolist.htm";
    static constexpr const char* BookPage = "XML/book.htm";
    /// The plain layout's pause before its fetch, so the waiting page shows.
    static constexpr int PlainPauseMs = 1000;

    /// The fetch, its answer saved straight as "XML/Video.xml".
    static int run(const std::string& address, const std::string& programFolder, int pauseMs);

    /// The fetch, its answer saved as `answerPath`.
    static int fetchInto(const std::string& address, const std::string& answerPath, int pauseMs);

    /// The file of its own for the answer of load `serial`, beside "XML/Video.xml".
    static std::string answerPath(const std::string& programFolder, std::uint64_t serial);

    /// Moves a saved answer into place as "XML/Video.xml" (one rename); false
    /// when there is none.
    static bool install(const std::string& answerPath, const std::string& programFolder);

    /// The page the list view shows for a layout.
    static const char* pageFor(bool book) { return book ? BookPage : PlainPage; }
};

} // namespace kembo::client
