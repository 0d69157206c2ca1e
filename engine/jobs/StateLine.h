#pragma once

#include <cstdint>
#include <string>

namespace kembo::engine {

/// The one line of a job's state file: source URL, effective URL, total
/// length (4294967295 when the server gave none), multiple flag and the
/// segment map's text form, separated by single spaces.
struct StateLine
{
    static constexpr std::uint64_t NoLength = 4294967295ULL;

    std::string sourceUrl;
    std::string effectiveUrl;
    std::uint64_t totalLength = 0;
    bool multiple = false;
    std::string segmentMap;

    /// The line without its line feed.
    std::string encode() const;

    /// Parses a line (a trailing line feed is allowed; words are separated by
    /// any white space). Throws Poco::SyntaxException("Job decode", line without
    /// its line feed) when a field is missing or malformed: an effective URL
    /// that is no URI, a length that is not plain decimal digits within 64
    /// bits, a multiple flag other than "0" or "1", or no map text in
    /// multi-connection mode. The segment map text is returned as read; the
    /// caller parses it.
    static StateLine decode(const std::string& line);
};

} // namespace kembo::engine
