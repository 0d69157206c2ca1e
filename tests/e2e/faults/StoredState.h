#pragma once

#include "support/TestOrigin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kembo::test {

/// What a job's state file claims: its fields, and the byte ranges its
/// segment map marks present. Read from outside while the engine may be
/// writing it (a save rewrites the line in place), so a read may see
/// nothing: `read` then gives nothing and the caller asks again.
struct StoredState
{
    std::string sourceUrl;
    std::uint64_t total = 0;
    bool multiple = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> present; ///< [start, end) runs below the total

    /// Nothing when the file is missing, empty or does not parse.
    static std::optional<StoredState> read(const std::string& statePath)
    {
        std::ifstream in(statePath);
        std::string line;
        if (!std::getline(in, line) || line.empty())
            return std::nullopt;
        std::istringstream fields(line);
        StoredState state;
        std::string effective;
        std::string multiple;
        std::string map;
        if (!(fields >> state.sourceUrl >> effective >> state.total >> multiple) || (multiple != "0" && multiple != "1"))
            return std::nullopt;
        state.multiple = multiple == "1";
        fields >> map;
        if (state.multiple && !state.parseMap(map))
            return std::nullopt;
        return state;
    }

    std::uint64_t presentBytes() const
    {
        std::uint64_t sum = 0;
        for (const auto& [start, end] : present)
            sum += end - start;
        return sum;
    }

    /// Success when every byte the state claims present holds the origin's
    /// pattern in the data file.
    ::testing::AssertionResult claimsHold(const std::string& dataPath) const
    {
        std::ifstream data(dataPath, std::ios::binary);
        for (const auto& [start, end] : present)
        {
            std::string bytes(static_cast<std::size_t>(end - start), '\0');
            data.seekg(static_cast<std::streamoff>(start));
            data.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (static_cast<std::uint64_t>(data.gcount()) != end - start)
                return ::testing::AssertionFailure() << "present run [" << start << "," << end << ") lies beyond the data file";
            if (bytes != TestOrigin::content(start, bytes.size()))
                return ::testing::AssertionFailure() << "present run [" << start << "," << end << ") holds wrong bytes";
        }
        return ::testing::AssertionSuccess();
    }

private:
    // "0:COMPLETE..300:START..1000:COMPLETE.."
    bool parseMap(const std::string& map)
    {
        std::vector<std::pair<std::uint64_t, std::string>> nodes;
        std::size_t at = 0;
        while (at < map.size())
        {
            const std::size_t end = map.find("..", at);
            const std::size_t colon = map.find(':', at);
            if (end == std::string::npos || colon == std::string::npos || colon > end)
                return false;
            nodes.emplace_back(std::stoull(map.substr(at, colon - at)), map.substr(colon + 1, end - colon - 1));
            at = end + 2;
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            const std::uint64_t start = nodes[i].first;
            const std::uint64_t end = i + 1 < nodes.size() ? std::min(nodes[i + 1].first, total) : total;
            if (nodes[i].second == "COMPLETE" && start < end)
                present.emplace_back(start, end);
        }
        return !nodes.empty();
    }
};

} // namespace kembo::test
