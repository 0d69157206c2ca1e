#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::engine {

/// The part of a resource that one stream response sends: [start, end) of a
/// resource of `total` bytes.
///
/// `parse` reads a "Range" header value. Only one range of the forms
/// "bytes=START-" and "bytes=START-END" is accepted, with START below the
/// total and, when END is given, START <= END < total. An END of 0 means "to
/// the end" (players and peers send "bytes=0-0" for the whole resource).
/// Everything else (suffix ranges, several ranges, signs, blanks inside,
/// numbers beyond 64 bits) yields no range.
///
/// A plain value type: no threads, nothing throws except std::bad_alloc.
struct ByteRange
{
    std::uint64_t start = 0;
    std::uint64_t end = 0; ///< exclusive
    std::uint64_t total = 0;

    static ByteRange whole(std::uint64_t total);
    static std::optional<ByteRange> parse(const std::string& value, std::uint64_t total);

    std::uint64_t length() const;

    /// "bytes START-LAST/TOTAL" with LAST = end - 1; only for a non-empty range.
    std::string contentRange() const;
};

} // namespace kembo::engine
