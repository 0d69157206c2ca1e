#include "jobs/SourceAnswer.h"

#include <Poco/Net/NetException.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

namespace kembo::engine {

namespace {

using Poco::Net::HTTPResponse;

struct ContentRange
{
    std::optional<std::uint64_t> first; ///< absent in "bytes */T"
    std::optional<std::uint64_t> total; ///< absent in "bytes S-E/*"
};

// "bytes S-E/T", "bytes S-E/*" or "bytes */T".
std::optional<ContentRange> parseContentRange(const std::string& value)
{
    const std::string unit = "bytes ";
    if (value.size() <= unit.size() || Poco::icompare(value.substr(0, unit.size()), unit) != 0)
        return std::nullopt;
    const std::string spec = Poco::trim(value.substr(unit.size()));
    const auto slash = spec.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    ContentRange range;
    const std::string span = spec.substr(0, slash);
    Poco::UInt64 number = 0;
    if (span != "*")
    {
        const auto dash = span.find('-');
        if (dash == std::string::npos || !Poco::NumberParser::tryParseUnsigned64(span.substr(0, dash), number))
            return std::nullopt;
        range.first = number;
    }
    const std::string length = spec.substr(slash + 1);
    if (length == "*")
        return range;
    if (!Poco::NumberParser::tryParseUnsigned64(length, number))
        return std::nullopt;
    range.total = number;
    return range;
}

bool isIdentity(const std::string& coding)
{
    return coding.empty() || Poco::icompare(coding, "identity") == 0;
}

// The content coding, or the transfer codings other than chunked; empty
// when the body is the file's own bytes.
std::string encodingOf(const HTTPResponse& response)
{
    const std::string content = Poco::trim(response.get("Content-Encoding", ""));
    if (!isIdentity(content))
        return "Content-Encoding " + content;
    const Poco::StringTokenizer codings(response.get("Transfer-Encoding", ""), ",",
                                        Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const std::string& coding : codings)
    {
        if (!isIdentity(coding) && Poco::icompare(coding, "chunked") != 0)
            return "Transfer-Encoding " + response.get("Transfer-Encoding");
    }
    return {};
}

// What keeps a 2xx answer from being the file; empty when nothing does.
std::string problemOf(const HTTPResponse& response)
{
    const std::string type = response.get("Content-Type", "");
    if (type.empty())
        return "no type";
    if (type == "text/html")
        return "type text/html";
    return encodingOf(response);
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

bool SourceAnswer::isRedirect(int status)
{
    return status == HTTPResponse::HTTP_MOVED_PERMANENTLY || status == HTTPResponse::HTTP_FOUND ||
           status == HTTPResponse::HTTP_SEE_OTHER || status == HTTPResponse::HTTP_TEMPORARY_REDIRECT ||
           status == HTTPResponse::HTTP_PERMANENT_REDIRECT;
}

bool SourceAnswer::isUsable(const HTTPResponse& response)
{
    return isSuccess(response.getStatus()) && problemOf(response).empty();
}

std::string SourceAnswer::refusal(const HTTPResponse& response)
{
    const std::string reason =
        response.getReason().empty() ? std::to_string(response.getStatus()) : response.getReason();
    if (!isSuccess(response.getStatus()))
        return reason;
    const std::string problem = problemOf(response);
    return problem.empty() ? reason : reason + " (" + problem + ")";
}

std::optional<std::uint64_t> SourceAnswer::totalOf(const HTTPResponse& response)
{
    if (response.has("Content-Range"))
    {
        const auto range = parseContentRange(response.get("Content-Range"));
        return range ? range->total : std::nullopt;
    }
    if (response.getStatus() != HTTPResponse::HTTP_OK || !response.hasContentLength() ||
        response.getChunkedTransferEncoding())
        return std::nullopt;
    Poco::UInt64 length = 0;
    if (!Poco::NumberParser::tryParseUnsigned64(Poco::trim(response.get("Content-Length")), length))
        return std::nullopt;
    return length;
}

std::string SourceAnswer::versionChange(const HTTPResponse& response, const Validator& validator,
                                        std::optional<std::uint64_t> total)
{
    // An error page says nothing about the file, whatever its length.
    if (!isUsable(response) && response.getStatus() != HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        return {};
    if (validator.contradictedBy(response))
        return validator.describe() + " became " + Poco::trim(response.get(validator.headerName()));
    const auto answered = totalOf(response);
    if (total && answered && *answered != *total)
        return "length " + std::to_string(*total) + " became " + std::to_string(*answered);
    return {};
}

void SourceAnswer::checkPart(const HTTPResponse& response, std::uint64_t start)
{
    const std::string status = std::to_string(response.getStatus()) + " " + refusal(response);
    if (!isUsable(response) || response.getStatus() != HTTPResponse::HTTP_PARTIAL_CONTENT)
        throw Poco::Net::HTTPException("Range request refused", status);
    const std::string contentRange = response.get("Content-Range", "");
    const auto range = parseContentRange(contentRange);
    if (!range || range->first != start)
        throw Poco::Net::HTTPException("Range answer at the wrong place", contentRange);
}

} // namespace kembo::engine
