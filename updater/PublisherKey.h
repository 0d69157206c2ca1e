#pragma once

#include <cstddef>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace kembo::updater {

/// The publisher's Ed25519 public key, the one identity the updater trusts.
/// It is installation data: a PEM file ("-----BEGIN PUBLIC KEY-----") in the
/// program folder, never taken from the network. A key that is missing,
/// unreadable or not Ed25519 verifies nothing.
///
/// A signature is the raw 64-byte Ed25519 signature of the whole file, as
/// `openssl pkeyutl -sign -rawin` writes it.
///
/// Owns its OpenSSL key. Const calls may come from any thread; nothing throws.
class PublisherKey
{
public:
    static constexpr const char* FileName = "Renewo.pub";
    static constexpr std::size_t SignatureSize = 64;

    /// Loads the key from a PEM file; see `usable` and `problem`.
    explicit PublisherKey(const std::string& pemFile);
    ~PublisherKey();
    PublisherKey(const PublisherKey&) = delete;
    PublisherKey& operator=(const PublisherKey&) = delete;

    bool usable() const { return m_key != nullptr; }

    /// Why the key is not usable; empty when it is.
    const std::string& problem() const { return m_problem; }

    /// True when `signature` is a valid signature of the key over `size`
    /// bytes at `data`. Always false for an unusable key.
    bool verify(const void* data, std::size_t size, const std::string& signature) const;

    /// The same over the whole content of the open file `fd`.
    bool verifyFile(int fd, const std::string& signature) const;

private:
    EVP_PKEY* m_key = nullptr;
    std::string m_problem;
};

} // namespace kembo::updater
