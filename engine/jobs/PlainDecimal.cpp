#include "jobs/PlainDecimal.h"

#include <Poco/NumberParser.h>

namespace kembo::engine {

std::optional<std::uint64_t> PlainDecimal::parse(const std::string& text)
{
    Poco::UInt64 value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        !Poco::NumberParser::tryParseUnsigned64(text, value))
        return std::nullopt;
    return value;
}

} // namespace kembo::engine
