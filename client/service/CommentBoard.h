#pragma once

#include "service/EndpointTable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::client {

/// The comments on the played video without the panel: the comment
/// address of a page, loading a page into "XML/Comment.xml" (root
/// "Comments"), the paging rule of the two buttons, and sending a comment
/// within 511 bytes of the codec.
///
/// Holds a reference to the endpoint table, which must outlive it. `load`
/// and `send` block on one web fetch and touch only the comment file, so
/// they may run on any thread. Nothing throws.
class CommentBoard
{
public:
    static constexpr const char* CommentList = "XML/Comment.xml";
    static constexpr const char* CommentListRoot = "Comments";
    static constexpr const char* CommentPage = "XML/CommentList.htm";
    static constexpr std::uint64_t MaxCommentBytes = 511;
    static constexpr const char* TooLongText = "最多只能发送512字节的留言";
    static constexpr const char* TooLongCaption = "提示";

    struct SendResult
    {
        enum class Kind
        {
            TooLong,  ///< no request; TooLongText, the text stays
            Accepted, ///< the answer was "OK" (white space around it allowed)
            Refused   ///< `answer` is shown as it came, the text stays
        };
        Kind kind = Kind::TooLong;
        std::string answer;
    };

    CommentBoard(const EndpointTable& endpoints, std::string programFolder);

    /// The address of page 1 of a video's comments.
    std::string firstPageAddress(const std::string& videoId) const;

    /// The page that "上一页" (`next` false) or "下一页" shows after `page`
    /// of `pageCount`; nothing when the button has nowhere to go.
    static std::optional<int> turn(int page, int pageCount, bool next);

    /// Fetches one page and saves it when it parses; its page count, 0 when
    /// nothing new is to be shown (the file then stays as it was).
    int load(const std::string& address) const;

    /// Sends a comment by user `kmid` ("0" for a guest) on `videoId`; the
    /// text's line breaks go as CR LF and the text form-encoded.
    SendResult send(const std::string& videoId, const std::string& text, const std::string& kmid) const;

    /// True when the text, line breaks as CR LF, takes at most 511 bytes.
    static bool fits(const std::string& text);

private:
    const EndpointTable& m_endpoints;
    std::string m_programFolder;
};

} // namespace kembo::client
