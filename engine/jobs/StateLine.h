#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::engine {

/// The one line of a job's state file: source URL, effective URL, total
/// length (4294967295 when the server gave none), multiple flag and the
/// segment map's text form, separated by single spaces; then, in lines of
/// this version, attributes of the form name=value, each after a space:
///
///   written=N       single-connection mode: the bytes stored from offset 0
///   etag=T          the strong entity tag of the stored bytes' version
///   modified=D      their "Last-Modified" date (when there was no strong tag)
///   length=known    the total is a real length of 4294967295 bytes, not the
///                   mark of an answer without one
///   unchecked=R     the stored ranges that came from other engines and have
///                   not matched a digest of the origin yet: "S-E,S-E"
///                   (decimal, end exclusive, in order, not overlapping)
///
/// Values are percent-encoded (a date has spaces). Lines of earlier versions
/// have no attributes and still decode: no written count, no validator, no
/// unchecked ranges (older versions pass over the attributes they do not
/// know, so a line of this version still loads there).
struct StateLine
{
    static constexpr std::uint64_t NoLength = 4294967295ULL;

    std::string sourceUrl;
    std::string effectiveUrl;
    std::uint64_t totalLength = 0;
    bool multiple = false;
    std::string segmentMap;
    bool markLengthIsReal = false;           ///< a total of NoLength is a real length
    std::optional<std::uint64_t> written{};  ///< absent in lines of earlier versions
    std::string entityTag{};                 ///< at most one of the two is set
    std::string lastModified{};
    std::string unchecked{};                 ///< "" when every stored byte is checked

    /// The total is a length, not the mark of an answer without one.
    bool lengthKnown() const { return totalLength != NoLength || markLengthIsReal; }

    /// The line without its line feed.
    std::string encode() const;

    /// Parses a line (a trailing line feed is allowed; words are separated by
    /// any white space). Throws Poco::SyntaxException("Job decode", line without
    /// its line feed) when a field is missing or malformed: an effective URL
    /// that is no URI, a length that is not plain decimal digits within 64
    /// bits, a multiple flag other than "0" or "1", no map text in
    /// multi-connection mode, a word after the map that is no attribute, a
    /// written count that is no length or exceeds a known total, a value with
    /// a broken percent escape, both an entity tag and a date, or a length
    /// attribute other than "known". Attributes of unknown names are passed
    /// over. The segment map text is returned as read; the caller parses it.
    static StateLine decode(const std::string& line);
};

} // namespace kembo::engine
