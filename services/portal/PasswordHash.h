#pragma once

#include <string>

namespace kembo::portal {

// Salted PBKDF2-HMAC-SHA256 password records: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
// A password is never stored or logged in the clear.
//
// Stateless; safe from any thread. make() throws Poco::SystemException when
// the random source fails.
class PasswordHash
{
public:
	static constexpr int defaultIterations = 100000;

	static std::string make(const std::string& password, int iterations = defaultIterations);

	// True when the password matches the record; false for a malformed record.
	static bool verify(const std::string& password, const std::string& record);
};

} // namespace kembo::portal
