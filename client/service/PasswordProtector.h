#pragma once

#include <optional>
#include <string>

namespace kembo::client {

/// Per-user protection of the stored password: AES-256-GCM with a random key
/// kept in the user's configuration folder (<configuration home>/kembo/
/// userinfo.key, folder 0700, file 0600, created on first use). The protected
/// form is text without NUL bytes: "KMP1:" and the base64 of nonce,
/// ciphertext and tag. The account text is bound in as associated data, so a
/// field copied to another account does not unprotect.
///
/// Any thread may call; creating the key is safe against a concurrent
/// creator (the first one wins). Nothing throws.
class PasswordProtector
{
public:
    static constexpr const char* Prefix = "KMP1:";

    /// Full path of the key file; empty without a configuration home.
    static std::string keyPath();

    /// The protected form; nullopt when no key can be had or made.
    static std::optional<std::string> protect(const std::string& password, const std::string& account);

    /// The password; nullopt when the text is not a protected form that this
    /// user's key opens for this account.
    static std::optional<std::string> unprotect(const std::string& text, const std::string& account);
};

} // namespace kembo::client
