#pragma once

#include <string>

namespace kembo::client {

/// Today's focus list: fetched from the portal ("video/focus.asp" below its
/// root), saved as "XML/TodayFocus.xml" for "XML/Jd_List.html" to draw, and
/// its date (the first attribute of the document's root, "VIDEOLISTS").
///
/// Blocking; run it on a worker. Any thread. Nothing throws.
class FocusList
{
public:
    static constexpr const char* Path = "video/focus.asp";
    static constexpr const char* Document = "XML/TodayFocus.xml";
    static constexpr const char* Root = "VIDEOLISTS";

    struct Result
    {
        bool saved = false;
        std::string date; ///< empty when the answer has none or does not parse
    };

    /// Fetches from `portalRoot` (ends with '/') into `programFolder`; a
    /// failed fetch or an answer that does not parse keeps the old file.
    static Result fetch(const std::string& portalRoot, const std::string& programFolder);

    /// The date of a focus answer: the first attribute of its root element.
    static std::string dateOf(const std::string& answer);
};

} // namespace kembo::client
