/*
 * Computes a digest with OpenSSL in one call and writes it as text; files go through a mapping to
 * the same function.
 */
#include "Sha256.h"

#include "FileView.h"

#include <openssl/evp.h>

namespace kembo::updater {

std::string Sha256::hex(const void* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first, so the byte 0x3f becomes "3f" and 0x0a keeps its leading zero.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xf];
    }
    return text;
}

std::optional<std::string> Sha256::ofFile(int fd)
{
    const FileView view(fd);
    if (!view.ok())
        return std::nullopt;
    return hex(view.data(), view.size());
}

} // namespace kembo::updater
