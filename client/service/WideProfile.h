#pragma once

#include <cstddef>
#include <string>

namespace kembo::client {

/// Profile reads with the wide-character profile functions' limit: a value is
/// cut to 1023 UTF-16 code units (a 1024-unit buffer), never inside a
/// character. The text stays UTF-8. Any thread may call; nothing throws.
class WideProfile
{
public:
    static constexpr std::size_t MaxUnits = 1023;

    static std::string getString(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& defaultValue);

    /// The longest prefix of `utf8` that takes at most `maxUnits` UTF-16 units.
    static std::string cut(const std::string& utf8, std::size_t maxUnits = MaxUnits);
};

} // namespace kembo::client
