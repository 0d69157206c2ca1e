/*
 * Generates a key pair with OpenSSL, hands out its public half as PEM and signs content with the
 * private half. The key lives as long as the object, and an OpenSSL call that fails ends in an
 * exception rather than an empty result.
 */
#include "Publisher.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace kembo::updater::test {

Publisher::Publisher(const char* keyType)
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, keyType))
{
    if (!m_key)
        throw std::runtime_error(std::string("cannot make a key of type ") + keyType);
}

Publisher::~Publisher()
{
    EVP_PKEY_free(m_key);
}

std::string Publisher::publicPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key) != 1)
        throw std::runtime_error("cannot write the public key");
    char* data = nullptr;
    // The data still belongs to the BIO, so it is copied into the string before the BIO is freed
    // on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string Publisher::sign(const std::string& content) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    // Goes in as the room available, 64 bytes for an Ed25519 signature, and comes out as the
    // length written.
    std::size_t size = signature.size();
    // No digest is named because Ed25519 does its own hashing; it also takes the content in one
    // call, not in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(content.data()), content.size())
            != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(size);
    return signature;
}

} // namespace kembo::updater::test
