#pragma once

#include "SigningKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::updater {

/// Signs a release on the publisher's side, laid out as it will be served:
/// the site folder holds the manifest and the files exactly as the web server
/// serves them below the site address. The publisher writes the manifest with
/// the three attributes of every "UpdateFile" (version, address, sub-folder);
/// signing then
/// - gives the document element the attribute "Serial": the number given, or
///   one more than the manifest's present serial (1 when it has none);
/// - keeps each entry's first three attributes, drops any others and adds
///   "SHA256" and "Size" of the file the address names in the site folder;
/// - writes each listed file's signature beside it (name + ".sig");
/// - rewrites the manifest and writes its signature beside it.
///
/// One thread; throws std::runtime_error with a message for the publisher
/// when the manifest or a file cannot be read, an address lies outside the
/// site, or a serial would go back. Nothing is written before every file was
/// read, but a failure while writing may leave some signatures written.
class ReleaseSigner
{
public:
    struct Result
    {
        std::uint64_t serial = 0;
        std::vector<std::string> files; ///< signed files, as paths in the site folder
    };

    ReleaseSigner(const SigningKey& key, const std::string& siteFolder, const std::string& siteAddress);

    /// Signs `manifestFile` (a path) and the files it lists.
    Result sign(const std::string& manifestFile, std::optional<std::uint64_t> serial) const;

    /// The file of the site folder that `address` is served from; throws when
    /// the address is not below the site address or climbs out with "..".
    std::string fileOf(const std::string& address) const;

private:
    const SigningKey& m_key;
    std::string m_siteFolder;
    std::string m_siteAddress;
};

} // namespace kembo::updater
