#include "service/AtomicFile.h"

#include "file/DurableFile.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kembo::client {

bool AtomicFile::write(const std::string& path, std::string_view bytes, mode_t mode)
{
    return platform::DurableFile::replace(path, bytes, mode);
}

bool AtomicFile::read(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    bytes = content.str();
    return true;
}

bool AtomicFile::makeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty())
        return false;
    for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace kembo::client
