#include "SigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kembo::updater {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

std::string textOf(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

SigningKey::SigningKey(EVP_PKEY* key)
    : m_key(key)
{
}

SigningKey SigningKey::generate(const char* keyType)
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, keyType);
    if (!key)
        throw std::runtime_error(std::string("cannot make a key of type ") + keyType);
    return SigningKey(key);
}

SigningKey SigningKey::load(const std::string& pemFile)
{
    std::FILE* file = std::fopen(pemFile.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot read the key " + pemFile);
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
    {
        EVP_PKEY_free(key);
        throw std::runtime_error("no Ed25519 private key in " + pemFile);
    }
    return SigningKey(key);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(m_key);
}

SigningKey::SigningKey(SigningKey&& other) noexcept
    : m_key(std::exchange(other.m_key, nullptr))
{
}

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept
{
    std::swap(m_key, other.m_key);
    return *this;
}

std::string SigningKey::publicPem() const
{
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key) != 1)
        throw std::runtime_error("cannot write the public key");
    return textOf(bio.get());
}

std::string SigningKey::privatePem() const
{
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    return textOf(bio.get());
}

std::string SigningKey::sign(const std::string& content) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(static_cast<std::size_t>(std::max(EVP_PKEY_get_size(m_key), 0)), '\0');
    std::size_t size = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(content.data()), content.size())
            != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(size);
    return signature;
}

} // namespace kembo::updater
