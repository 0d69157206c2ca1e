#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kembo::updater {

/// SHA-256 digests as the manifest writes them: 64 lower-case hexadecimal
/// digits. Used by the updater to hold a downloaded file to its manifest
/// entry and by the signing tool to write the entry.
///
/// Pure functions; nothing throws except std::bad_alloc.
class Sha256
{
public:
    static std::string hex(const void* data, std::size_t size);

    /// The digest of the whole content of the open file `fd`; nullopt when
    /// it cannot be read.
    static std::optional<std::string> ofFile(int fd);
};

} // namespace kembo::updater
