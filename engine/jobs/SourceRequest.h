#pragma once

#include "jobs/Validator.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/URI.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::engine {

/// The GET requests a job sends to its sources, with their header sets.
/// Both ask for the file's own bytes ("Accept-Encoding: identity"): a body
/// that a server compressed on the way is not the file.
class SourceRequest
{
public:
    /// The first request of a pass, which learns the file's length. Every
    /// request follows the host rules of `siteList` ("SiteList").
    static Poco::Net::HTTPRequest first(const Poco::URI& uri, const std::vector<std::string>& siteList);

    /// A request for the bytes from `start` to the end. With a validator it
    /// carries "If-Range", so that a source whose file changed answers with
    /// its whole new version instead of a part that would not fit the
    /// stored ones. The referer (the job's source URL) is not sent in clear
    /// when it is an https URL and the source a plain-http one (a peer): what
    /// was private on the way to the origin stays so.
    static Poco::Net::HTTPRequest range(const Poco::URI& uri, const std::string& referer, std::uint64_t start,
                                        const Validator& validator, const std::vector<std::string>& siteList);

    /// A request for the bytes [first, last] only, with the range request's
    /// headers: a sample of the file to compare stored bytes with.
    static Poco::Net::HTTPRequest window(const Poco::URI& uri, const std::string& referer, std::uint64_t first,
                                         std::uint64_t last, const Validator& validator,
                                         const std::vector<std::string>& siteList);

private:
    static Poco::Net::HTTPRequest withRange(const Poco::URI& uri, const std::string& referer,
                                            const std::string& range, const Validator& validator,
                                            const std::vector<std::string>& siteList);
};

} // namespace kembo::engine
