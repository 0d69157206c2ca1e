#pragma once

#include <Poco/Util/AbstractConfiguration.h>

#include <string>

namespace kembo::engine {

/// A configuration over one section of a profile file. Reads cut values to
/// 1023 characters and treat an empty value as absent; writes go straight to
/// the file (a failed write is ignored); keys cannot be enumerated.
/// Accesses are serialised by the base class's lock.
class INIConfiguration : public Poco::Util::AbstractConfiguration
{
public:
    INIConfiguration(std::string filePath, std::string section);

    const std::string& filePath() const { return _filePath; }
    const std::string& section() const { return _section; }

protected:
    ~INIConfiguration() override;

    bool getRaw(const std::string& key, std::string& value) const override;
    void setRaw(const std::string& key, const std::string& value) override;
    void enumerate(const std::string& key, Keys& range) const override;

private:
    std::string _filePath;
    std::string _section;
};

} // namespace kembo::engine
