#pragma once

#include <string>
#include <vector>

namespace kembo::shared {

/// The list text of the engine (Idownload::GetList): every job's source URL
/// followed by a line feed, in the job table's order; no jobs, no text.
struct DownloadList
{
    static std::string format(const std::vector<std::string>& urls);

    /// The URLs of a list text; a last line without its line feed counts too.
    static std::vector<std::string> parse(const std::string& text);
};

} // namespace kembo::shared
