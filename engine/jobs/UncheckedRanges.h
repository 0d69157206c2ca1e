#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::engine {

/// The stored ranges of a job that came from holders (other engines) and
/// have not yet matched a digest of the origin, each with the holder that
/// delivered it (empty for ranges restored from a state line). Ranges never
/// overlap: a range added over another replaces that part of it; a range
/// that continues one of the same holder extends it.
///
/// A plain value; the owner guards it. Nothing throws except std::bad_alloc.
class UncheckedRanges
{
public:
    struct Range
    {
        std::uint64_t start = 0;
        std::uint64_t end = 0; ///< exclusive
        std::string source;
    };

    /// [start, end) came from `source` and is not checked.
    void add(std::uint64_t start, std::uint64_t end, const std::string& source);

    /// [start, end) is checked, or no longer stored.
    void remove(std::uint64_t start, std::uint64_t end);

    void clear() { _ranges.clear(); }
    bool empty() const { return _ranges.empty(); }

    /// Some byte of [start, end) is unchecked.
    bool overlaps(std::uint64_t start, std::uint64_t end) const;

    /// The first unchecked byte at or after `offset`, if any.
    std::optional<std::uint64_t> firstFrom(std::uint64_t offset) const;

    /// The unchecked range holding `offset`, if any.
    std::optional<Range> at(std::uint64_t offset) const;

    /// The holders that delivered unchecked bytes of [start, end), each once.
    std::vector<std::string> sourcesIn(std::uint64_t start, std::uint64_t end) const;

    /// The ranges in order.
    const std::vector<Range>& ranges() const { return _ranges; }

    /// "S-E,S-E" (decimal, end exclusive); "" when empty.
    std::string format() const;

    /// The ranges of `format`'s text; nothing when malformed (overlapping,
    /// empty or unordered ranges, or ends past `total`).
    static std::optional<UncheckedRanges> parse(const std::string& text, std::uint64_t total);

private:
    std::vector<Range> _ranges;
};

} // namespace kembo::engine
