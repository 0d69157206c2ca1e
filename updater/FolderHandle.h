#pragma once

#include <unistd.h>
#include <utility>

namespace kembo::updater {

/// An open folder descriptor (O_DIRECTORY), for work relative to a folder
/// that was reached once and cannot be swapped afterwards (openat, renameat).
///
/// Owns the descriptor and closes it in the destructor. Movable, not
/// copyable; nothing throws.
class FolderHandle
{
public:
    explicit FolderHandle(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHandle(FolderHandle&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace kembo::updater
