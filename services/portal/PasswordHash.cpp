#include "PasswordHash.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace kembo::portal {

namespace {

constexpr const char* scheme = "pbkdf2-sha256";
constexpr std::size_t saltBytes = 16;
constexpr std::size_t hashBytes = 32;

std::string toHex(const unsigned char* data, std::size_t size)
{
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (std::size_t i = 0; i < size; ++i)
	{
		hex += digits[data[i] >> 4];
		hex += digits[data[i] & 0x0F];
	}
	return hex;
}

bool fromHex(const std::string& hex, std::vector<unsigned char>& bytes)
{
	if (hex.size() % 2) return false;
	bytes.clear();
	for (std::size_t i = 0; i < hex.size(); i += 2)
	{
		unsigned value = 0;
		if (!Poco::NumberParser::tryParseHex(hex.substr(i, 2), value)) return false;
		bytes.push_back(static_cast<unsigned char>(value));
	}
	return true;
}

std::vector<unsigned char> derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations)
{
	std::vector<unsigned char> hash(hashBytes);
	if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
	                      iterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1)
		throw Poco::SystemException("PBKDF2 failed");
	return hash;
}

} // namespace

std::string PasswordHash::make(const std::string& password, int iterations)
{
	std::vector<unsigned char> salt(saltBytes);
	if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
		throw Poco::SystemException("no random salt");
	const auto hash = derive(password, salt, iterations);
	return std::string(scheme) + "$" + std::to_string(iterations) + "$" + toHex(salt.data(), salt.size()) + "$" + toHex(hash.data(), hash.size());
}

bool PasswordHash::verify(const std::string& password, const std::string& record)
{
	Poco::StringTokenizer parts(record, "$");
	if (parts.count() != 4 || parts[0] != scheme) return false;
	int iterations = 0;
	std::vector<unsigned char> salt, expected;
	if (!Poco::NumberParser::tryParse(parts[1], iterations) || iterations < 1) return false;
	if (!fromHex(parts[2], salt) || !fromHex(parts[3], expected) || expected.size() != hashBytes) return false;
	const auto actual = derive(password, salt, iterations);
	return CRYPTO_memcmp(actual.data(), expected.data(), hashBytes) == 0;
}

} // namespace kembo::portal
