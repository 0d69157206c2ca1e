/*
 * Splits a raw query into name and value pairs and stores the values as UTF-8 in a map that
 * ignores case. Splitting comes before percent-decoding, so an encoded "&" or "=" stays part of
 * its value. Each value is then decoded on its own, because one query may mix code page bytes and
 * raw UTF-8. The number readers build on get() and turn anything doubtful into the caller's
 * fallback.
 */
#include "QueryParameters.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>

namespace kembo::portal {

namespace {

int hexValue(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

bool hasRawHighBytes(const std::string& raw)
{
	// Where char is signed, bytes above 127 are negative, hence the cast.
	return std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

const std::string replacementCharacter = "\xEF\xBF\xBD";

bool isValidUtf8(const std::string& bytes)
{
	// Valid UTF-8 passes through the codec unchanged, so any difference means that something was
	// replaced or dropped.
	static const kembo::platform::Codec utf8("UTF-8");
	return utf8.toUtf8(bytes) == bytes;
}

std::string decodeValue(const std::string& raw, const kembo::platform::Codec& codec)
{
	std::string bytes = QueryParameters::percentDecode(raw);
	// A NUL would end the text wherever it is handled as a C string.
	std::replace(bytes.begin(), bytes.end(), '\0', ' ');
	// Tests the raw text, not the decoded bytes: percent-encoded input such as "%C4%E3" (你 in GBK)
	// has no raw high bytes and goes to the code page first.
	if (hasRawHighBytes(raw) && isValidUtf8(bytes)) return bytes;
	// The code page has no replacement character of its own, so one in the
	// decoded text marks bytes the code page rejected.
	const std::string decoded = codec.toUtf8(bytes);
	// When the bytes are not UTF-8 either, the partly readable code page text is still returned.
	if (decoded.find(replacementCharacter) == std::string::npos || !isValidUtf8(bytes)) return decoded;
	return bytes;
}

} // namespace

bool QueryParameters::NoCase::operator()(const std::string& a, const std::string& b) const
{
	return Poco::icompare(a, b) < 0;
}

QueryParameters::QueryParameters(const std::string& rawQuery, const kembo::platform::Codec& codec)
{
	std::size_t start = 0;
	// "a=1&b" gives a="1" and b="". An empty query yields one empty pair, which the name check
	// drops.
	while (start <= rawQuery.size())
	{
		std::size_t end = rawQuery.find('&', start);
		if (end == std::string::npos) end = rawQuery.size();
		const std::string pair = rawQuery.substr(start, end - start);
		const std::size_t eq = pair.find('=');
		const std::string name = percentDecode(pair.substr(0, eq));
		if (!name.empty())
			_values.emplace(name, eq == std::string::npos ? std::string() : decodeValue(pair.substr(eq + 1), codec));
		start = end + 1;
	}
}

bool QueryParameters::has(const std::string& name) const
{
	return _values.find(name) != _values.end();
}

std::string QueryParameters::get(const std::string& name, const std::string& fallback) const
{
	const auto it = _values.find(name);
	return it == _values.end() ? fallback : it->second;
}

long long QueryParameters::number(const std::string& name, long long fallback) const
{
	return toNumber(get(name), fallback);
}

long long QueryParameters::toNumber(const std::string& value, long long fallback)
{
	const std::string text = Poco::trim(value);
	// Eighteen digits always fit in a long long, so the conversion below cannot overflow. Signs
	// fail the digit check, so "-5" gives the fallback.
	if (text.empty() || text.size() > 18) return fallback;
	if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return fallback;
	return static_cast<long long>(Poco::NumberParser::parseUnsigned64(text));
}

std::string QueryParameters::percentDecode(const std::string& encoded)
{
	std::string bytes;
	bytes.reserve(encoded.size());
	for (std::size_t i = 0; i < encoded.size(); ++i)
	{
		const char c = encoded[i];
		if (c == '+')
		{
			bytes += ' ';
			continue;
		}
		// An incomplete or malformed escape, such as "%4" at the end or "%zz", is copied as it
		// stands; "%41" becomes 4 * 16 + 1 = 65, "A".
		if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0)
		{
			bytes += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
			i += 2;
			continue;
		}
		bytes += c;
	}
	return bytes;
}

} // namespace kembo::portal
