#pragma once

#include "jobs/Validator.h"

#include <Poco/Net/HTTPResponse.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::engine {

/// What a job makes of a source's answer: whether it carries the file's
/// bytes, whether it names another version of the file than the one whose
/// bytes the job has stored, and whether a range answer fits the range asked
/// for. Stateless; any thread may call it.
class SourceAnswer
{
public:
    /// 301, 302, 303, 307 and 308 are followed alike.
    static bool isRedirect(int status);

    /// 2xx, a type other than exactly "text/html" (an absent type counts as
    /// it; "text/html" with parameters is usable), and the file's own bytes:
    /// no content coding, no transfer coding other than chunked.
    static bool isUsable(const Poco::Net::HTTPResponse& response);

    /// Why an answer is not usable, for the job's error text: its reason
    /// phrase (the status number when it has none), and what is wrong with
    /// a 2xx answer, as in "OK (type text/html)" or "OK (Content-Encoding gzip)".
    static std::string refusal(const Poco::Net::HTTPResponse& response);

    /// The length of the whole file that the answer names: the total of a
    /// "Content-Range" (206 and 416 answers), or the "Content-Length" of a
    /// 200 answer. Nothing when it names none.
    static std::optional<std::uint64_t> totalOf(const Poco::Net::HTTPResponse& response);

    /// Why the answer belongs to another version of the file than the one
    /// named by `validator` and, when known, `total`: "ETag "a" became "b"",
    /// "length 3000000 became 1000000". Empty when nothing in the answer says
    /// so; only usable answers and 416 answers (a range beyond a shorter
    /// file) are heard.
    static std::string versionChange(const Poco::Net::HTTPResponse& response, const Validator& validator,
                                     std::optional<std::uint64_t> total);

    /// Throws Poco::Net::HTTPException unless the answer is a usable 206 whose
    /// "Content-Range" starts at `start`.
    static void checkPart(const Poco::Net::HTTPResponse& response, std::uint64_t start);
};

} // namespace kembo::engine
