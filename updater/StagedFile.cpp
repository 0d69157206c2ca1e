/*
 * Creates a file under a random temporary name and gives it its final name only on `commit`, by a
 * rename within the same folder, so a reader of that name sees the old file or the complete new
 * one. Until then the destructor removes it. The folder descriptor is borrowed and must stay open
 * as long as the object.
 */
#include "StagedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::updater {

namespace {

constexpr int NameAttempts = 16;

// Reads with `pread` from offset 0, so the position left by earlier writes neither matters nor
// moves. The literal is split because "\x7fE" would be read as one longer hexadecimal escape.
bool startsAsProgram(int fd)
{
    char head[4] = {};
    const ssize_t n = ::pread(fd, head, sizeof(head), 0);
    if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

std::string randomName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
        return {};
    std::string name = StagedFile::Prefix;
    // The `- 1` leaves out the terminating zero, giving 36 letters: byte 200 picks index 20, "u".
    for (const unsigned char b : bytes)
        name += letters[b % (sizeof(letters) - 1)];
    return name;
}

} // namespace

StagedFile::StagedFile(int folder, const std::string& label)
    : m_folder(folder)
    , m_label(label)
{
    for (int attempt = 0; attempt < NameAttempts && m_fd < 0; ++attempt)
    {
        m_name = randomName();
        m_fd = ::openat(folder, m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try.
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
    {
        fail("cannot create a file in " + label);
        // After a failure the name may belong to someone else's file, which the destructor would
        // otherwise delete.
        m_name.clear();
    }
}

StagedFile::~StagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_name.empty() && !m_committed)
        ::unlinkat(m_folder, m_name.c_str(), 0);
}

bool StagedFile::commit(const std::string& name)
{
    if (m_fd < 0)
        return false;
    const mode_t mode = startsAsProgram(m_fd) ? 0755 : 0644;
    // Mode and content are settled before the rename, so the final name never shows a half-stored
    // file after a crash.
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0)
    {
        fail("cannot write " + m_label + m_name);
        return false;
    }
    if (::renameat(m_folder, m_name.c_str(), m_folder, name.c_str()) != 0)
    {
        fail("cannot replace " + m_label + name);
        return false;
    }
    m_committed = true;
    ::fsync(m_folder); // makes the rename survive a crash
    return true;
}

void StagedFile::fail(const std::string& what)
{
    // Reads errno, so it has to be called right after the call that failed.
    m_problem = what + ": " + std::strerror(errno);
}

} // namespace kembo::updater
