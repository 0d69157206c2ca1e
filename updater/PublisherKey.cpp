/*
 * Loads one Ed25519 public key at construction and checks signatures against it. `m_key` is set
 * only after the type check, so a non-null key is always an Ed25519 one, and `verifyFile` maps the
 * file and hands its bytes to `verify`.
 */
#include "PublisherKey.h"

#include "FileView.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

namespace kembo::updater {

namespace {

struct MdContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

PublisherKey::PublisherKey(const std::string& pemFile)
{
    std::FILE* file = std::fopen(pemFile.c_str(), "rb");
    if (!file)
    {
        m_problem = "no publisher key " + pemFile;
        return;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
    {
        // The key may be null here, which EVP_PKEY_free accepts.
        EVP_PKEY_free(key);
        m_problem = "no Ed25519 public key in " + pemFile;
        return;
    }
    m_key = key;
}

PublisherKey::~PublisherKey()
{
    EVP_PKEY_free(m_key);
}

bool PublisherKey::verify(const void* data, std::size_t size, const std::string& signature) const
{
    if (!m_key || signature.size() != SignatureSize)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1)
        return false;
    // Only 1 means a valid signature: a mismatch gives 0 and other errors may be negative, which
    // would count as true in a plain test.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), static_cast<const unsigned char*>(data), size)
        == 1;
}

bool PublisherKey::verifyFile(int fd, const std::string& signature) const
{
    const FileView view(fd);
    return view.ok() && verify(view.data(), view.size(), signature);
}

} // namespace kembo::updater
