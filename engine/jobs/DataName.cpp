#include "jobs/DataName.h"

#include "DataFolderFiles.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

namespace kembo::engine {

namespace {

constexpr std::size_t MaxExtension = 5;

} // namespace

std::string DataName::of(const std::string& sourceUrl)
{
    const auto dot = sourceUrl.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = sourceUrl.substr(dot);
    if (extension.size() > MaxExtension)
        extension = ".flv";
    Poco::MD5Engine md5;
    md5.update(sourceUrl);
    return Poco::DigestEngine::digestToHex(md5.digest()) + extension;
}

bool DataName::isWellFormed(const std::string& name)
{
    return shared::DataFolderFiles::isDataName(name);
}

std::string DataName::extension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

} // namespace kembo::engine
