#include "browse/MovieHistory.h"

#include "browse/PlayerChoice.h"
#include "codec/Codec.h"
#include "service/AtomicFile.h"

#include <filesystem>

namespace kembo::client {

bool MovieHistory::write(const std::string& programFolder, const std::string& address)
{
    return AtomicFile::write(programFolder + RelativePath, Prefix + platform::Codec::ansi().fromUtf8(address));
}

std::optional<std::string> MovieHistory::read(const std::string& programFolder)
{
    std::string bytes;
    if (!AtomicFile::read(programFolder + RelativePath, bytes) || bytes.rfind(Prefix, 0) != 0)
        return std::nullopt;
    return platform::Codec::ansi().toUtf8(std::string_view(bytes).substr(std::char_traits<char>::length(Prefix)));
}

bool MovieHistory::playable(const std::string& address)
{
    const std::string lower = PlayerChoice::lowerCase(address);
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (web)
        return true;
    std::error_code failed;
    return !address.empty() && address.front() == '/' && std::filesystem::is_regular_file(address, failed);
}

} // namespace kembo::client
