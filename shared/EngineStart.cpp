#include "EngineStart.h"

#include "profile/Profile.h"

namespace kembo::shared {

std::string EngineStart::dataFolderInUseText(const std::string& folder)
{
    return "the data folder " + folder + " is in use by another Kembo engine";
}

std::string EngineStart::dataFolderOf(const std::string& programFolder)
{
    std::string folder = platform::Profile::getString(programFolder + "Kembo.ini", "Download", "Data", "");
    if (folder.empty())
        folder = programFolder + "data/";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace kembo::shared
