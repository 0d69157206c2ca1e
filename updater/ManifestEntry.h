#pragma once

#include <string>

namespace kembo::updater {

/// One "UpdateFile" element of the update manifest, its first three
/// attributes taken by position, as written in the manifest (unchecked).
struct ManifestEntry
{
    std::string version;   ///< 1st attribute: compared with the recorded version as text
    std::string address;   ///< 2nd attribute: where the file is downloaded from
    std::string subFolder; ///< 3rd attribute: folder under "Renewo/", levels split by "\"
};

} // namespace kembo::updater
