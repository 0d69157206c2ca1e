#pragma once

#include "support/LoopbackHosts.h"
#include "support/TestOrigin.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kembo::test {

/// The program folder of one engine run by kembo-get --home: "Kembo.ini"
/// with the [Download] keys a test sets (and the loopback hosts allowed,
/// unless the test sets "PrivateHostsAllowed"), and a "data" folder that may be
/// seeded with a complete copy of an origin's pattern. Files stay for the
/// test's temporary folder to remove.
class EngineHome
{
public:
    EngineHome(std::filesystem::path folder, const std::map<std::string, std::string>& download)
        : _folder(std::move(folder))
    {
        std::filesystem::create_directories(_folder / "data");
        std::ofstream ini(_folder / "Kembo.ini");
        ini << "[Download]\n";
        for (const auto& [key, value] : download)
            ini << key << "=" << value << "\n";
        if (download.count("PrivateHostsAllowed") == 0)
            ini << LoopbackHosts::iniLine();
    }

    const std::filesystem::path& folder() const { return _folder; }

    /// The engine's name for the data of `url`: MD5 in lower-case hex and
    /// the URL's extension (".flv" for the URLs of these tests).
    static std::string dataName(const std::string& url)
    {
        Poco::MD5Engine md5;
        md5.update(url);
        return Poco::DigestEngine::digestToHex(md5.digest()) + url.substr(url.rfind('.'));
    }

    std::filesystem::path dataPath(const std::string& url) const { return _folder / "data" / dataName(url); }

    /// A finished single-connection download of `size` pattern bytes, as the
    /// engine would have left it: data file and state line.
    void seedCompleteCopy(const std::string& url, std::uint64_t size) const
    {
        const std::filesystem::path data = dataPath(url);
        std::ofstream(data, std::ios::binary) << TestOrigin::content(0, static_cast<std::size_t>(size));
        std::ofstream(data.string() + ".log") << url << " " << url << " " << size << " 0 \n";
    }

private:
    std::filesystem::path _folder;
};

} // namespace kembo::test
