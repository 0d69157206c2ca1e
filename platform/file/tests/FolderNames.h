#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kembo::platform::test {

/// The names in a folder, sorted and joined by commas ("a.ini,b"): what a
/// test compares to see that no temporary file was left behind.
inline std::string folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const auto& name : found)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

} // namespace kembo::platform::test
