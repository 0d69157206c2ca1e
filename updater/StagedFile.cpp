#include "StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kembo::updater {

namespace {

bool startsAsProgram(int fd)
{
    char head[4] = {};
    const ssize_t n = ::pread(fd, head, sizeof(head), 0);
    if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

/// Makes a rename in `folder` survive a crash.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

StagedFile::StagedFile(const std::string& folder)
    : m_folder(folder)
{
    std::string pattern = folder + ".renewo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
    {
        fail("cannot create a file in " + folder);
        return;
    }
    m_path = name.data();
}

StagedFile::~StagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.empty() && !m_committed)
        ::unlink(m_path.c_str());
}

bool StagedFile::commit(const std::string& target)
{
    if (m_fd < 0)
        return false;
    const mode_t mode = startsAsProgram(m_fd) ? 0755 : 0644;
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0)
    {
        fail("cannot write " + m_path);
        return false;
    }
    if (std::rename(m_path.c_str(), target.c_str()) != 0)
    {
        fail("cannot replace " + target);
        return false;
    }
    m_committed = true;
    syncFolder(m_folder);
    return true;
}

void StagedFile::fail(const std::string& what)
{
    m_problem = what + ": " + std::strerror(errno);
}

} // namespace kembo::updater
