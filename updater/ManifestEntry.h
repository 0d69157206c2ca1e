#pragma once

#include <string>

namespace kembo::updater {

/// One "UpdateFile" element of the update manifest, its attributes taken by
/// position, as written in the manifest (unchecked). The first three are the
/// ones every updater reads; the 4th and 5th bind the entry to the bytes of
/// its file and are empty when the element has no such attribute.
struct ManifestEntry
{
    std::string version;   ///< 1st attribute: compared with the recorded version as text
    std::string address;   ///< 2nd attribute: where the file is downloaded from
    std::string subFolder; ///< 3rd attribute: folder under "Renewo/", levels split by "\"
    std::string sha256;    ///< 4th attribute: SHA-256 of the file, 64 hexadecimal digits
    std::string size;      ///< 5th attribute: the file's length in bytes, decimal
};

} // namespace kembo::updater
