#include "browse/SaveAsPlan.h"

#include <filesystem>

namespace kembo::client {

SaveAsPlan::SaveAsPlan(const EngineCalls& engine, const std::string& mediaUrl)
{
    const std::string local = engine.localUrl(mediaUrl);
    if (local.empty())
        return;
    const std::string::size_type dot = local.rfind('.');
    if (dot == std::string::npos || dot <= 1)
    {
        m_verdict = Verdict::NoExtension;
        return;
    }
    m_extension = local.substr(dot);
    const auto info = engine.info(mediaUrl);
    if (!info || info->status != "COMPLETE")
        return;
    m_dataPath = info->dataPath;
    m_verdict = Verdict::Ready;
}

std::string SaveAsPlan::proposedName(const std::string& documentsFolder, const std::string& title) const
{
    std::string folder = documentsFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + title + m_extension;
}

bool SaveAsPlan::copyWithoutOverwrite(const std::string& from, const std::string& to)
{
    std::error_code failed;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::skip_existing, failed) && !failed;
}

} // namespace kembo::client
