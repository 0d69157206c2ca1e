#pragma once

#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace kembo::updater::test {

/// A throw-away key pair made for one test, Ed25519 unless told otherwise:
/// signs files as a publisher does with `openssl pkeyutl -sign -rawin`.
///
/// Owns its OpenSSL key. Not copyable; throws std::runtime_error when OpenSSL
/// cannot make or use the key.
class Publisher
{
public:
    explicit Publisher(const char* keyType = "ED25519");
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    /// The public key as a PEM text ("-----BEGIN PUBLIC KEY-----").
    std::string publicPem() const;

    /// The raw 64-byte signature of `content`.
    std::string sign(const std::string& content) const;

private:
    EVP_PKEY* m_key;
};

} // namespace kembo::updater::test
