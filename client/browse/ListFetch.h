#pragma once

#include <string>

namespace kembo::client {

/// One list load's blocking part, run on a worker thread: fetch the list
/// address and save the answer as "XML/Video.xml" when it parses. The page
/// count of the saved answer is the result; 0 means a failed fetch or an
/// answer that did not parse ("XML/Video.xml" left as it was) or one that
/// has no pages (saved, but the caller shows nothing new).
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

    static int run(const std::string& address, const std::string& programFolder, int pauseMs);

    /// The page the list view shows for a layout.
    static const char* pageFor(bool book) { return book ? BookPage : PlainPage; }
};

} // namespace kembo::client
