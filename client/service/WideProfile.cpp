#include "service/WideProfile.h"

#include "profile/Profile.h"

#include <limits>

namespace kembo::client {

std::string WideProfile::getString(const std::string& file, const std::string& section,
                                   const std::string& key, const std::string& defaultValue)
{
    return cut(platform::Profile::getString(file, section, key, defaultValue,
                                            std::numeric_limits<std::size_t>::max()));
}

std::string WideProfile::cut(const std::string& utf8, std::size_t maxUnits)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        // Characters beyond the basic plane take a surrogate pair.
        units += c >= 0xF0 ? 2 : 1;
        if (units > maxUnits)
            return utf8.substr(0, i);
    }
    return utf8;
}

} // namespace kembo::client
