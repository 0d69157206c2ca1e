#pragma once

#include <codec/Codec.h>

#include <map>
#include <string>

namespace kembo::portal {

// The values of a request's query, decoded to UTF-8.
//
// Values arrive form-encoded in the portal's code page ("+" for white space,
// "%XX" for every other byte); some callers put Chinese text into an address
// unencoded, which reaches us as raw UTF-8. A value that carries raw bytes
// above 127 and is valid UTF-8 is taken as UTF-8; otherwise it is decoded
// from the code page, and UTF-8 is the fallback for bytes the code page
// rejects. NUL bytes become spaces. Names are matched without regard to case, as the portal's pages
// always did; the first of repeated names wins.
//
// A value object: not thread-safe for concurrent modification, cheap to copy.
class QueryParameters
{
public:
	QueryParameters() = default;
	QueryParameters(const std::string& rawQuery, const kembo::platform::Codec& codec);

	bool has(const std::string& name) const;

	// The decoded value, or the fallback when the name is absent.
	std::string get(const std::string& name, const std::string& fallback = "") const;

	// The value as a non-negative number; the fallback when absent or not a
	// plain decimal number.
	long long number(const std::string& name, long long fallback) const;

	// A plain decimal number (surrounding white space allowed), else the fallback.
	static long long toNumber(const std::string& text, long long fallback);

	// Percent-decoding of form-encoded bytes ("+" becomes a space).
	static std::string percentDecode(const std::string& encoded);

private:
	struct NoCase
	{
		bool operator()(const std::string& a, const std::string& b) const;
	};

	std::map<std::string, std::string, NoCase> _values;
};

} // namespace kembo::portal
