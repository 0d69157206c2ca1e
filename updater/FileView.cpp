/*
 * Maps an open file read-only in one step, so the destructor has just one mapping to undo.
 */
#include "FileView.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace kembo::updater {

FileView::FileView(int fd)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size < 0)
        return;
    m_size = static_cast<std::size_t>(info.st_size);
    m_ok = true;
    if (m_size == 0)
        return; // mmap refuses an empty length
    m_data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m_data == MAP_FAILED)
    {
        // MAP_FAILED is not null; left in place, the destructor would unmap it.
        m_data = nullptr;
        m_ok = false;
    }
}

FileView::~FileView()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

const void* FileView::data() const
{
    return m_data ? m_data : "";
}

} // namespace kembo::updater
