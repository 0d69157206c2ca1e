#include "jobs/SegmentMap.h"

#include <Poco/String.h>

#include <algorithm>
#include <limits>

namespace kembo::engine {

namespace {

using Nodes = std::vector<SegmentMap::Node>;

bool offsetBefore(const SegmentMap::Node& node, std::uint64_t offset)
{
    return node.offset < offset;
}

bool offsetAfter(std::uint64_t offset, const SegmentMap::Node& node)
{
    return offset < node.offset;
}

// The node whose run contains `offset` (the last node not above it), or end().
template <typename List>
auto runContaining(List& nodes, std::uint64_t offset)
{
    auto after = std::upper_bound(nodes.begin(), nodes.end(), offset, offsetAfter);
    return after == nodes.begin() ? nodes.end() : std::prev(after);
}

// Makes sure a node starts at `offset`; a new node gets `state`. Returns its index.
std::size_t boundaryAt(Nodes& nodes, std::uint64_t offset, JobStatus state)
{
    auto at = std::lower_bound(nodes.begin(), nodes.end(), offset, offsetBefore);
    if (at == nodes.end() || at->offset != offset)
        at = nodes.insert(at, SegmentMap::Node{offset, state});
    return static_cast<std::size_t>(at - nodes.begin());
}

void mergeRuns(Nodes& nodes)
{
    auto same = [](const SegmentMap::Node& a, const SegmentMap::Node& b) { return a.state == b.state; };
    nodes.erase(std::unique(nodes.begin(), nodes.end(), same), nodes.end());
}

// Callers hold the lock and keep the invariant that the first node is at 0,
// so every offset lies in some run.
void assign(Nodes& nodes, std::uint64_t start, std::uint64_t end, JobStatus state)
{
    if (start >= end || nodes.empty())
        return;
    const JobStatus tailState = runContaining(nodes, end)->state;
    boundaryAt(nodes, end, tailState);
    const std::size_t first = boundaryAt(nodes, start, state);
    nodes[first].state = state;
    const auto endNode = std::lower_bound(nodes.begin(), nodes.end(), end, offsetBefore);
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(first) + 1, endNode);
    mergeRuns(nodes);
}

// Digits at the front of `text` as a number; false when there are none or the
// value does not fit in 64 bits.
bool leadingNumber(const std::string& text, std::uint64_t& value)
{
    value = 0;
    std::size_t i = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return i > 0;
}

bool parsePiece(const std::string& piece, SegmentMap::Node& node)
{
    const auto colon = piece.find(':');
    if (colon == std::string::npos || !leadingNumber(piece.substr(0, colon), node.offset))
        return false;
    const auto state = statusFromWord(piece.substr(colon + 1));
    if (!state || *state == JobStatus::FAILED)
        return false;
    node.state = *state == JobStatus::START ? JobStatus::WAIT : *state;
    return true;
}

// A map the other operations can rely on: it starts at 0, its offsets strictly
// increase and its last run (which extends without end) is present.
bool isSound(const Nodes& nodes)
{
    if (nodes.empty() || nodes.front().offset != 0 || nodes.back().state != JobStatus::COMPLETE)
        return false;
    for (std::size_t i = 1; i < nodes.size(); ++i)
    {
        if (nodes[i].offset <= nodes[i - 1].offset)
            return false;
    }
    return true;
}

} // namespace

void SegmentMap::init(std::uint64_t total)
{
    std::lock_guard lock(_mutex);
    _nodes.clear();
    _nodes.push_back({0, JobStatus::COMPLETE});
    assign(_nodes, 0, total, JobStatus::START);
    _total = total;
}

void SegmentMap::clear()
{
    std::lock_guard lock(_mutex);
    _nodes.clear();
}

std::uint64_t SegmentMap::available() const
{
    std::lock_guard lock(_mutex);
    if (_nodes.size() < 2)
        return _total;
    return _nodes.front().state == JobStatus::COMPLETE ? _nodes[1].offset : 0;
}

bool SegmentMap::nextRange(Range& range) const
{
    std::lock_guard lock(_mutex);
    // The last run never qualifies: it is always present (see isSound).
    for (JobStatus wanted : {JobStatus::WAIT, JobStatus::START})
    {
        for (std::size_t i = 0; i + 1 < _nodes.size(); ++i)
        {
            if (_nodes[i].state != wanted)
                continue;
            range = Range{_nodes[i].offset, _nodes[i + 1].offset, wanted};
            return true;
        }
    }
    return false;
}

bool SegmentMap::mark(std::uint64_t start, std::uint64_t end, JobStatus state)
{
    std::lock_guard lock(_mutex);
    const auto run = runContaining(_nodes, start);
    if (run == _nodes.end())
        return false;
    if (run->state == JobStatus::COMPLETE)
    {
        const auto next = std::next(run);
        if (next == _nodes.end() || next->offset >= end)
            return false;
    }
    if (state != JobStatus::WAIT)
        assign(_nodes, start, end, state);
    else if (run->state == JobStatus::START)
        run->state = JobStatus::WAIT;
    return true;
}

bool SegmentMap::forget(std::uint64_t start, std::uint64_t end)
{
    std::lock_guard lock(_mutex);
    if (_nodes.empty() || start >= end || end > _total)
        return false;
    assign(_nodes, start, end, JobStatus::WAIT);
    return true;
}

bool SegmentMap::isPresent(std::uint64_t offset) const
{
    std::lock_guard lock(_mutex);
    const auto run = runContaining(_nodes, offset);
    return run != _nodes.end() && run->state == JobStatus::COMPLETE;
}

std::uint64_t SegmentMap::presentEnd(std::uint64_t offset) const
{
    std::lock_guard lock(_mutex);
    const auto run = runContaining(_nodes, offset);
    if (run == _nodes.end() || run->state != JobStatus::COMPLETE)
        return offset;
    const auto next = std::next(run);
    const std::uint64_t end = next == _nodes.end() ? _total : std::min(next->offset, _total);
    return std::max(end, offset);
}

std::uint64_t SegmentMap::missingFrom(std::uint64_t offset) const
{
    std::lock_guard lock(_mutex);
    auto run = runContaining(_nodes, offset);
    if (run == _nodes.end() || run->state == JobStatus::COMPLETE)
        return offset;
    while (run != _nodes.begin() && std::prev(run)->state != JobStatus::COMPLETE)
        --run;
    return run->offset;
}

bool SegmentMap::runAt(std::uint64_t offset, Range& range) const
{
    std::lock_guard lock(_mutex);
    const auto run = runContaining(_nodes, offset);
    if (run == _nodes.end())
        return false;
    const auto next = std::next(run);
    range = Range{run->offset, next == _nodes.end() ? std::numeric_limits<std::uint64_t>::max() : next->offset, run->state};
    return true;
}

bool SegmentMap::giveBack(std::uint64_t start, std::uint64_t limit)
{
    std::lock_guard lock(_mutex);
    const auto run = runContaining(_nodes, start);
    if (run == _nodes.end() || run->state != JobStatus::START || std::next(run) == _nodes.end())
        return false;
    const std::uint64_t end = std::min(limit, std::next(run)->offset);
    if (end <= start)
        return false;
    assign(_nodes, start, end, JobStatus::WAIT);
    return true;
}

void SegmentMap::releaseStarted()
{
    std::lock_guard lock(_mutex);
    for (auto& node : _nodes)
    {
        if (node.state == JobStatus::START)
            node.state = JobStatus::WAIT;
    }
}

std::string SegmentMap::format() const
{
    std::lock_guard lock(_mutex);
    std::string text;
    for (const auto& node : _nodes)
    {
        text += std::to_string(node.offset);
        text += ':';
        text += statusWord(node.state);
        text += "..";
    }
    return text;
}

bool SegmentMap::parse(const std::string& text)
{
    Nodes parsed;
    bool valid = true;
    for (std::size_t from = 0; valid && from <= text.size();)
    {
        auto to = text.find("..", from);
        if (to == std::string::npos)
            to = text.size();
        const std::string piece = Poco::trim(text.substr(from, to - from));
        from = to + 2;
        if (piece.empty())
            continue;
        Node node{};
        valid = parsePiece(piece, node);
        parsed.push_back(node);
    }
    std::lock_guard lock(_mutex);
    _nodes.clear();
    if (!valid || !isSound(parsed))
        return false;
    _nodes = std::move(parsed);
    return true;
}

std::uint64_t SegmentMap::total() const
{
    std::lock_guard lock(_mutex);
    return _total;
}

void SegmentMap::setTotal(std::uint64_t total)
{
    std::lock_guard lock(_mutex);
    _total = total;
}

std::vector<SegmentMap::Node> SegmentMap::nodes() const
{
    std::lock_guard lock(_mutex);
    return _nodes;
}

} // namespace kembo::engine
