#include "module/ModuleFolder.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace kembo::platform {

std::string ModuleFolder::modulePathOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    // The name the module was loaded by, not its resolved target: a module
    // loaded through a link belongs to the folder of the link.
    const std::string name = info.dli_fname;
    if (name.find('/') == std::string::npos)
        return executablePath();
    if (name.front() == '/')
        return name;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof(cwd)) == nullptr)
        return {};
    return std::string(cwd) + "/" + name;
}

std::string ModuleFolder::executablePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ModuleFolder::folderOf(const void* address)
{
    return parentOf(modulePathOf(address));
}

std::string ModuleFolder::executableFolder()
{
    return parentOf(executablePath());
}

std::string ModuleFolder::parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

} // namespace kembo::platform
