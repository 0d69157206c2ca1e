#include "InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::updater {

namespace {

/// Opens the lock file without following a link planted under its name and
/// without waiting for a writer of a FIFO. An existing file is opened without
/// O_CREAT: in a sticky folder such as /tmp the kernel may refuse O_CREAT on
/// another user's file, and flock needs only read access.
int openLockFile(const std::string& path)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST)
        return ::open(path.c_str(), flags);
    if (fd >= 0)
        ::fchmod(fd, 0644); // readable by every user whatever the umask
    return fd;
}

} // namespace

std::string InstanceLock::defaultFolder()
{
    for (const char* variable : {"RENEWO_LOCK_DIR", "XDG_RUNTIME_DIR"})
    {
        const char* folder = std::getenv(variable);
        if (folder && *folder)
            return folder;
    }
    return "/tmp";
}

InstanceLock::InstanceLock(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += std::string(Name) + ".lock";

    const int fd = openLockFile(path);
    if (fd < 0)
    {
        m_problem = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        m_problem = path + " is not a regular file; no update is possible until it is removed";
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        m_problem = errno == EWOULDBLOCK ? "another instance is running"
                                         : "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace kembo::updater
