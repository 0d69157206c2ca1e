#include "jobs/EngineSettings.h"

#include "jobs/HostRules.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>
#include <Poco/UUIDGenerator.h>

#include <cstdlib>
#include <type_traits>

namespace kembo::engine {

namespace {

const std::string Section = "Download";
const std::string DataKey = "Data";

// An unknown (empty) folder stays empty, so that names stay relative to the
// current directory instead of landing in the root folder.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

const std::string& processClientId()
{
    static const std::string id = Poco::UUIDGenerator::defaultGenerator().createOne().toString();
    return id;
}

// One level, like the profile's owner expects; an existing non-folder is as
// useless as a missing parent.
void ensureFolder(const std::string& folder)
{
    Poco::File file(folder);
    if (!file.exists())
        file.createDirectory();
    if (!file.isDirectory())
        throw Poco::CreateFileException("not a folder", folder);
}

std::string configuredDataFolder(INIConfiguration& config, const std::string& fallbackDefault)
{
    std::string folder = config.getString(DataKey, "");
    if (folder.empty())
        folder = fallbackDefault;
    ensureFolder(folder);
    return folder;
}

// A value that does not convert keeps the key's current value, so that a
// typo in the file does not make the engine impossible to create.
template <typename T>
T readValue(const Poco::Util::AbstractConfiguration& config, const std::string& key, T current)
{
    try
    {
        if constexpr (std::is_same_v<T, bool>)
            return config.getBool(key, current);
        else if constexpr (std::is_signed_v<T>)
            return config.getInt(key, current);
        else
            return config.getUInt(key, current);
    }
    catch (const Poco::Exception& e)
    {
        Poco::Logger::get("Boss.init").error(key + ": " + e.displayText());
        return current;
    }
}

std::optional<std::uint64_t> diskBound(const INIConfiguration& config)
{
    constexpr std::uint64_t Megabyte = 1024 * 1024;
    const std::int64_t megabytes = readValue<std::int32_t>(config, "MaxUsingDiskSpace", 0);
    if (megabytes <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(megabytes) * Megabyte;
}

std::vector<std::string> splitList(const std::string& text)
{
    const Poco::StringTokenizer tokens(
        text, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    return {tokens.begin(), tokens.end()};
}

std::vector<std::string> allowedHosts(const INIConfiguration& config)
{
    std::vector<std::string> hosts = platform::TargetRule::splitList(config.getString("PrivateHostsAllowed", ""));
    if (const char* forProcess = std::getenv(platform::TargetRule::ProcessHostsVariable))
    {
        const std::vector<std::string> more = platform::TargetRule::splitList(forProcess);
        hosts.insert(hosts.end(), more.begin(), more.end());
    }
    return hosts;
}

} // namespace

EngineSettings::EngineSettings()
    : siteList(HostRules::builtInSiteList())
    , clientId(processClientId())
{
}

EngineSettings& EngineSettings::instance()
{
    static EngineSettings settings;
    return settings;
}

std::string EngineSettings::settingsFile(const std::string& programFolder)
{
    const std::string path = withSlash(programFolder) + "Kembo.ini";
    try
    {
        Poco::File(path).createFile();
    }
    catch (const Poco::Exception& e)
    {
        // Reads then give the defaults and writes fail quietly, as with a
        // read-only installation folder.
        Poco::Logger::get("Boss.init").error(e.displayText());
    }
    return path;
}

Poco::AutoPtr<INIConfiguration> EngineSettings::load(const std::string& programFolder)
{
    const std::string folder = withSlash(programFolder);
    Poco::AutoPtr<INIConfiguration> config(new INIConfiguration(settingsFile(folder), Section));

    std::string dataFolder;
    try
    {
        dataFolder = configuredDataFolder(*config, folder + "data/");
    }
    catch (const Poco::Exception& e)
    {
        Poco::Logger::get("Boss.init").error(e.displayText());
        // The fallback is used even when it cannot be written back to the file.
        dataFolder = Poco::Path::current() + "data/";
        config->setString(DataKey, dataFolder);
        ensureFolder(dataFolder);
    }
    data = withSlash(dataFolder);
    if (config->getString(DataKey, "").empty())
        config->setString(DataKey, data);

    loadValues(*config);
    targetRule = platform::TargetRule(allowedHosts(*config));
    const std::string caName = config->getString("CAFile", "");
    caFile = caName.empty() ? "" : Poco::Path(folder.empty() ? Poco::Path::current() : folder).resolve(caName).toString();
    return config;
}

void EngineSettings::loadValues(const INIConfiguration& config)
{
    maxTryPerConnection = readValue(config, "MaxTryPerConnection", maxTryPerConnection);
    maxThreadPerJob = readValue(config, "MaxThreadPerJob", maxThreadPerJob);
    maxConcurrentJob = readValue(config, "MaxConcurrentJob", maxConcurrentJob);
    timeout = readValue(config, "Timeout", timeout);
    // Ranges are cut and connections counted in units of the buffer; a zero
    // unit would divide by zero and never move a byte.
    const std::uint32_t size = readValue(config, "BufferSize", bufferSize);
    if (size > 0)
        bufferSize = size;
    else
        Poco::Logger::get("Boss.init").error("BufferSize: 0 is no buffer, keeping " + std::to_string(bufferSize));
    maxUsingDiskSpace = diskBound(config);
    tracker = config.getString("Tracker", tracker);
    p2p = readValue(config, "P2P", p2p);
    const auto sites = splitList(config.getString("SiteList", ""));
    if (!sites.empty())
        siteList = sites;
}

} // namespace kembo::engine
