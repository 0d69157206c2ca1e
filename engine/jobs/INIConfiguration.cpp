#include "jobs/INIConfiguration.h"

#include "profile/Profile.h"

namespace kembo::engine {

using kembo::platform::Profile;

INIConfiguration::INIConfiguration(std::string filePath, std::string section)
    : _filePath(std::move(filePath))
    , _section(std::move(section))
{
}

INIConfiguration::~INIConfiguration() = default;

bool INIConfiguration::getRaw(const std::string& key, std::string& value) const
{
    std::string text = Profile::getString(_filePath, _section, key, {}, Profile::DefaultMaxChars);
    if (text.empty())
        return false;
    value = std::move(text);
    return true;
}

void INIConfiguration::setRaw(const std::string& key, const std::string& value)
{
    // A settings file that cannot be written leaves the value in memory only.
    Profile::writeString(_filePath, _section, key, value);
}

void INIConfiguration::enumerate(const std::string&, Keys&) const
{
}

} // namespace kembo::engine
