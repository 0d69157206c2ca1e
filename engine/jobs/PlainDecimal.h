#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::engine {

/// Lengths and offsets written in text the engine reads (state lines, digest
/// lists, peer answers): plain decimal digits only, within 64 bits.
struct PlainDecimal
{
    /// The value of `text`; nothing for an empty text, a sign, any other
    /// character or a value beyond 64 bits.
    static std::optional<std::uint64_t> parse(const std::string& text);
};

} // namespace kembo::engine
