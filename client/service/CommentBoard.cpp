#include "service/CommentBoard.h"

#include "service/ListFile.h"
#include "codec/Codec.h"
#include "service/FormEncoder.h"
#include "service/TypedText.h"
#include "service/WebFetch.h"

#include <algorithm>

namespace kembo::client {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

CommentBoard::CommentBoard(const EndpointTable& endpoints, std::string programFolder)
    : m_endpoints(endpoints), m_programFolder(std::move(programFolder))
{
}

std::string CommentBoard::firstPageAddress(const std::string& videoId) const
{
    return m_endpoints.requestAddress(EndpointTable::GetCommentUrl, {videoId, "1"});
}

std::optional<int> CommentBoard::turn(int page, int pageCount, bool next)
{
    if (next ? page >= pageCount : page <= 1)
        return std::nullopt;
    const int count = std::max(pageCount, 1);
    return std::clamp(next ? page + 1 : page - 1, 1, count);
}

int CommentBoard::load(const std::string& address) const
{
    std::string body;
    WebFetch::fetch(address, body);
    return ListFile::saveFetchedList(body, m_programFolder + CommentList, CommentListRoot);
}

bool CommentBoard::fits(const std::string& text)
{
    return platform::Codec::ansi().byteLength(TypedText::withCrLf(text)) <= MaxCommentBytes;
}

CommentBoard::SendResult CommentBoard::send(const std::string& videoId, const std::string& text,
                                            const std::string& kmid) const
{
    if (!fits(text))
        return {SendResult::Kind::TooLong, {}};
    std::string answer;
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::SendCommentUrl,
                                               {videoId, FormEncoder::encode(TypedText::withCrLf(text)), kmid}),
                    answer);
    const std::string verdict = trimmed(answer);
    if (verdict == "OK")
        return {SendResult::Kind::Accepted, verdict};
    return {SendResult::Kind::Refused, answer};
}

} // namespace kembo::client
