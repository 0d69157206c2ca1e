#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kembo::fuzz {

/// A fuzz input read as text, one line at a time, so that corpus files stay
/// readable. A plain view of the bytes libFuzzer passes; it owns nothing.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : _rest(reinterpret_cast<const char*>(data), size)
    {
    }

    bool atEnd() const { return _rest.empty(); }

    /// The text up to the next line feed (not included), or all that is left.
    std::string line()
    {
        const std::size_t feed = _rest.find('\n');
        const std::string_view taken = _rest.substr(0, feed);
        _rest = feed == std::string_view::npos ? std::string_view() : _rest.substr(feed + 1);
        return std::string(taken);
    }

    /// Everything not read yet, as bytes.
    std::string_view rest() const { return _rest; }

private:
    std::string_view _rest;
};

} // namespace kembo::fuzz
