#include "DownloadFolder.h"

#include "StagedFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace kembo::updater {

namespace {

/// Deeper trees are not swept: no release has them, and a planted tree must
/// not run the sweep out of descriptors.
constexpr int MaxSweepDepth = 32;

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    // A descriptor of its own, so that reading does not move the caller's.
    const int fd = ::openat(folder, ".", FolderFlags);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

DownloadFolder::DownloadFolder(const std::string& programFolder)
    : m_path(programFolder + Name)
{
    ::mkdir(m_path.c_str(), 0755);
    m_folder = FolderHandle(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.ok())
        m_problem = "cannot open " + m_path + ": " + std::strerror(errno);
}

std::optional<FolderHandle> DownloadFolder::enter(const std::string& relative)
{
    FolderHandle current(::openat(m_folder.fd(), ".", FolderFlags));
    int error = errno;
    std::string reached = m_path;
    for (std::size_t start = 0; current.ok() && start < relative.size();)
    {
        const std::size_t end = relative.find('/', start);
        const std::string level = relative.substr(start, end - start);
        start = end + 1;
        reached += level + "/";
        const bool made = ::mkdirat(current.fd(), level.c_str(), 0755) == 0 || errno == EEXIST;
        FolderHandle next(made ? ::openat(current.fd(), level.c_str(), FolderFlags) : -1);
        error = errno;
        current = std::move(next);
    }
    if (current.ok())
        return current;
    m_problem = error == ELOOP || error == ENOTDIR ? reached + " is a link or not a folder"
                                                   : "cannot make " + reached + ": " + std::strerror(error);
    return std::nullopt;
}

std::size_t DownloadFolder::sweepStagedFiles()
{
    return m_folder.ok() ? sweep(m_folder.fd(), 0) : 0;
}

std::size_t DownloadFolder::sweep(int folder, int depth)
{
    std::size_t removed = 0;
    for (const std::string& name : namesIn(folder))
    {
        struct stat info{};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && name.rfind(StagedFile::Prefix, 0) == 0)
        {
            removed += ::unlinkat(folder, name.c_str(), 0) == 0 ? 1 : 0;
            continue;
        }
        if (!S_ISDIR(info.st_mode) || depth >= MaxSweepDepth)
            continue;
        const FolderHandle below(::openat(folder, name.c_str(), FolderFlags));
        if (below.ok())
            removed += sweep(below.fd(), depth + 1);
    }
    return removed;
}

} // namespace kembo::updater
