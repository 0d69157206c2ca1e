#pragma once

#include "SigningKey.h"
#include "UpdateOrigin.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kembo::updater::test {

/// A publisher as the updater's tests need one: a key and a web server on
/// loopback that serves signed files and signed manifests. Each manifest
/// entry gets the SHA-256 and size of the file published at its address,
/// unless the test gives other values or asks for the three bare attributes.
///
/// Owns its origin and key. The test's thread only; throws what SigningKey
/// throws.
class UpdateSite
{
public:
    struct Element
    {
        Element(std::string version, std::string address, std::string subFolder,
                std::optional<std::string> sha256 = {}, std::optional<std::string> size = {})
            : version(std::move(version)), address(std::move(address)), subFolder(std::move(subFolder)),
              sha256(std::move(sha256)), size(std::move(size))
        {
        }

        std::string version;
        std::string address;
        std::string subFolder;
        std::optional<std::string> sha256; ///< instead of the published file's
        std::optional<std::string> size;   ///< instead of the published file's
        bool bare = false;                 ///< only the first three attributes
    };

    UpdateSite();

    /// "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const { return origin.url(path); }

    /// Serves `content` at `path` with its signature at `path` + ".sig".
    void publish(const std::string& path, const std::string& content);

    /// Serves `reply` at `path` without a signature; manifest entries of its
    /// address get the SHA-256 and size of its whole body.
    void place(const std::string& path, const UpdateOrigin::Reply& reply);

    /// The manifest text of `elements` with serial `serial` (none when nullopt).
    std::string manifest(const std::vector<Element>& elements, std::optional<std::uint64_t> serial = 1) const;

    /// Serves the manifest at "/manifest.xml", signed.
    void serveManifest(const std::vector<Element>& elements, std::optional<std::uint64_t> serial = 1);

    /// Serves `text` at `path` with a valid signature of the key.
    void serveSigned(const std::string& path, const std::string& text);

    UpdateOrigin origin;
    SigningKey key;

private:
    std::map<std::string, std::string> m_published; ///< address -> content
};

} // namespace kembo::updater::test
