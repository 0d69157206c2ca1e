#pragma once

#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace kembo::updater {

/// The publisher's private key, on the publisher's side only: signs the
/// manifest and the files of a release with raw 64-byte Ed25519 signatures,
/// the form `openssl pkeyutl -sign -rawin` writes and the updater's
/// PublisherKey checks.
///
/// Owns its OpenSSL key. Movable, not copyable; const calls may come from any
/// thread. Throws std::runtime_error when a key cannot be made, read or used.
class SigningKey
{
public:
    /// A fresh key pair, Ed25519 unless told otherwise (tests make keys of
    /// other kinds to see them refused).
    static SigningKey generate(const char* keyType = "ED25519");

    /// The private key of a PEM file ("-----BEGIN PRIVATE KEY-----"), as
    /// `openssl genpkey -algorithm ed25519` writes it; it must be Ed25519.
    static SigningKey load(const std::string& pemFile);

    ~SigningKey();
    SigningKey(SigningKey&& other) noexcept;
    SigningKey& operator=(SigningKey&& other) noexcept;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    /// The public half as a PEM text ("-----BEGIN PUBLIC KEY-----"), the
    /// content of "Renewo.pub".
    std::string publicPem() const;

    /// The private key as a PEM text, as `load` reads it.
    std::string privatePem() const;

    /// The raw signature of `content`.
    std::string sign(const std::string& content) const;

private:
    explicit SigningKey(EVP_PKEY* key);

    EVP_PKEY* m_key;
};

} // namespace kembo::updater
