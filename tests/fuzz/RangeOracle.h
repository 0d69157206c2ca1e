/*
 * Parses each header value twice, once with the engine and once with a strict reader of its own,
 * and aborts the run where the two disagree. Acceptance is compared first, then the bounds, then
 * the properties an accepted range has by itself. Last, the range's Content-Range text is taken
 * apart with the same number reader that serves the expected answer. Ranges are half-open while
 * both header forms name an inclusive last byte, hence the steps of one between them.
 */
#pragma once

#include "FuzzCheck.h"
#include "stream/ByteRange.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kembo::fuzz {

/// Checks `ByteRange::parse` against an answer worked out from its contract
/// alone: one range "bytes=START-" or "bytes=START-END" (the unit in any
/// letter case, blanks only around the value), START below the total, an END
/// of 0 meaning "to the end", else START <= END < total. Stateless; any thread.
class RangeOracle
{
public:
    static void check(const std::string& value, std::uint64_t total)
    {
        const std::optional<engine::ByteRange> range = engine::ByteRange::parse(value, total);
        const std::optional<engine::ByteRange> expected = expect(value, total);
        require(range.has_value() == expected.has_value(), "a Range value is accepted exactly when its form is valid");
        // Both optionals are filled or both are empty by now, so this one test covers the
        // dereferences of either.
        if (!range)
            return;
        require(range->start == expected->start && range->end == expected->end && range->total == total,
                "an accepted Range gives the bytes it names");
        require(range->start < range->end && range->end <= total, "an accepted range is a non-empty part of the resource");
        require(range->length() == range->end - range->start, "length is end - start");
        requireReadBack(*range);
    }

private:
    // "bytes FIRST-LAST/TOTAL" names the same bytes as the range itself.
    static void requireReadBack(const engine::ByteRange& range)
    {
        const std::string text = range.contentRange();
        const std::string_view head = "bytes ";
        require(text.compare(0, head.size(), head) == 0, "Content-Range starts with the unit");
        const std::size_t dash = text.find('-', head.size());
        const std::size_t slash = text.find('/', head.size());
        // The order matters below: with the slash before the dash, the length `slash - dash - 1`
        // would wrap around.
        require(dash != std::string::npos && slash != std::string::npos && dash < slash, "Content-Range reads FIRST-LAST/TOTAL");
        const auto first = number(std::string_view(text).substr(head.size(), dash - head.size()));
        const auto last = number(std::string_view(text).substr(dash + 1, slash - dash - 1));
        const auto total = number(std::string_view(text).substr(slash + 1));
        // A part that is not a plain number is an empty optional, which equals no integer, so it
        // fails here too.
        require(first == range.start && last == range.end - 1 && total == range.total,
                "Content-Range names the range's first and last byte and the total");
    }

    static std::optional<engine::ByteRange> expect(std::string_view value, std::uint64_t total)
    {
        const std::string_view blanks = " \t\n\v\f\r";
        const std::size_t from = value.find_first_not_of(blanks);
        if (from == std::string_view::npos)
            return std::nullopt;
        // Only the ends are trimmed. In "bytes= 5-" the inner blank stays and `number` refuses it.
        value = value.substr(from, value.find_last_not_of(blanks) - from + 1);
        const std::string_view unit = "bytes=";
        if (value.size() < unit.size())
            return std::nullopt;
        for (std::size_t i = 0; i < unit.size(); ++i)
        {
            const char c = value[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != unit[i])
                return std::nullopt;
        }
        value.remove_prefix(unit.size());
        const std::size_t dash = value.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        // "bytes=-500" leaves nothing before the dash and is refused. A total of 0 refuses every
        // start.
        const auto start = number(value.substr(0, dash));
        if (!start || *start >= total)
            return std::nullopt;
        if (dash + 1 == value.size())
            return engine::ByteRange{*start, total, total};
        const auto last = number(value.substr(dash + 1));
        if (!last)
            return std::nullopt;
        // This comes before the order check, which would refuse "bytes=5-0" because 0 is below 5.
        if (*last == 0)
            return engine::ByteRange{*start, total, total};
        if (*last < *start || *last >= total)
            return std::nullopt;
        // The addition cannot overflow, as the last byte is below the total. "bytes=2-5" of 10
        // gives start 2 and end 6.
        return engine::ByteRange{*start, *last + 1, total};
    }

    // Decimal digits only, within 64 bits.
    static std::optional<std::uint64_t> number(std::string_view digits)
    {
        if (digits.empty())
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, since unsigned overflow wraps silently:
            // 18446744073709551615 passes, and the same number ending in 6 is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }
};

} // namespace kembo::fuzz
