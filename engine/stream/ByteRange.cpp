#include "stream/ByteRange.h"

#include <Poco/String.h>

#include <charconv>

namespace kembo::engine {

namespace {

constexpr std::string_view Unit = "bytes=";

// Digits only: from_chars would also take a leading sign.
std::optional<std::uint64_t> readNumber(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ByteRange ByteRange::whole(std::uint64_t total)
{
    return ByteRange{0, total, total};
}

std::optional<ByteRange> ByteRange::parse(const std::string& value, std::uint64_t total)
{
    const std::string trimmed = Poco::trim(value);
    const std::string_view text(trimmed);
    if (text.size() < Unit.size() || Poco::icompare(std::string(text.substr(0, Unit.size())), std::string(Unit)) != 0)
        return std::nullopt;
    const std::string_view spec = text.substr(Unit.size());
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> start = readNumber(spec.substr(0, dash));
    if (!start || *start >= total)
        return std::nullopt;
    const std::string_view lastText = spec.substr(dash + 1);
    if (lastText.empty())
        return ByteRange{*start, total, total};
    const std::optional<std::uint64_t> last = readNumber(lastText);
    if (!last)
        return std::nullopt;
    if (*last == 0)
        return ByteRange{*start, total, total};
    if (*last >= total || *start > *last)
        return std::nullopt;
    return ByteRange{*start, *last + 1, total};
}

std::uint64_t ByteRange::length() const
{
    return end - start;
}

std::string ByteRange::contentRange() const
{
    return "bytes " + std::to_string(start) + "-" + std::to_string(end - 1) + "/" + std::to_string(total);
}

} // namespace kembo::engine
