#include "jobs/UncheckedRanges.h"

#include "jobs/PlainDecimal.h"

#include <Poco/StringTokenizer.h>

#include <algorithm>

namespace kembo::engine {

void UncheckedRanges::add(std::uint64_t start, std::uint64_t end, const std::string& source)
{
    if (end <= start)
        return;
    remove(start, end);
    auto place = std::lower_bound(_ranges.begin(), _ranges.end(), start,
                                  [](const Range& range, std::uint64_t offset) { return range.start < offset; });
    // A holder's stream arrives chunk by chunk: its ranges grow instead of
    // multiplying.
    if (place != _ranges.begin() && std::prev(place)->end == start && std::prev(place)->source == source)
    {
        --place;
        place->end = end;
    }
    else
    {
        place = _ranges.insert(place, Range{start, end, source});
    }
    const auto next = std::next(place);
    if (next != _ranges.end() && next->start == place->end && next->source == place->source)
    {
        place->end = next->end;
        _ranges.erase(next);
    }
}

void UncheckedRanges::remove(std::uint64_t start, std::uint64_t end)
{
    if (end <= start || !overlaps(start, end))
        return;
    std::vector<Range> kept;
    kept.reserve(_ranges.size() + 1);
    for (const Range& range : _ranges)
    {
        if (range.end <= start || range.start >= end)
        {
            kept.push_back(range);
            continue;
        }
        if (range.start < start)
            kept.push_back({range.start, start, range.source});
        if (range.end > end)
            kept.push_back({end, range.end, range.source});
    }
    _ranges.swap(kept);
}

bool UncheckedRanges::overlaps(std::uint64_t start, std::uint64_t end) const
{
    return std::any_of(_ranges.begin(), _ranges.end(),
                       [&](const Range& range) { return range.start < end && range.end > start; });
}

std::optional<std::uint64_t> UncheckedRanges::firstFrom(std::uint64_t offset) const
{
    for (const Range& range : _ranges)
    {
        if (range.end > offset)
            return std::max(range.start, offset);
    }
    return std::nullopt;
}

std::optional<UncheckedRanges::Range> UncheckedRanges::at(std::uint64_t offset) const
{
    for (const Range& range : _ranges)
    {
        if (range.start <= offset && offset < range.end)
            return range;
    }
    return std::nullopt;
}

std::vector<std::string> UncheckedRanges::sourcesIn(std::uint64_t start, std::uint64_t end) const
{
    std::vector<std::string> sources;
    for (const Range& range : _ranges)
    {
        if (range.start < end && range.end > start && !range.source.empty() &&
            std::find(sources.begin(), sources.end(), range.source) == sources.end())
            sources.push_back(range.source);
    }
    return sources;
}

std::string UncheckedRanges::format() const
{
    std::string text;
    for (const Range& range : _ranges)
    {
        if (!text.empty())
            text += ',';
        text += std::to_string(range.start) + "-" + std::to_string(range.end);
    }
    return text;
}

std::optional<UncheckedRanges> UncheckedRanges::parse(const std::string& text, std::uint64_t total)
{
    UncheckedRanges parsed;
    Poco::StringTokenizer pairs(text, ",");
    std::uint64_t previousEnd = 0;
    for (const std::string& pair : pairs)
    {
        const auto dash = pair.find('-');
        if (dash == std::string::npos)
            return std::nullopt;
        const auto start = PlainDecimal::parse(pair.substr(0, dash));
        const auto end = PlainDecimal::parse(pair.substr(dash + 1));
        if (!start || !end || *start >= *end || *end > total || *start < previousEnd)
            return std::nullopt;
        parsed._ranges.push_back({*start, *end, {}});
        previousEnd = *end;
    }
    return parsed;
}

} // namespace kembo::engine
