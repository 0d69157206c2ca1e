#include "jobs/DataFile.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kembo::engine {

namespace {

std::string withReason(const std::string& path)
{
    return path + " (" + std::strerror(errno) + ")";
}

} // namespace

DataFile::~DataFile()
{
    close();
}

void DataFile::open(const std::string& path)
{
    close();
    _path = path;
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (_fd < 0)
        throw Poco::OpenFileException(withReason(path));
}

void DataFile::writeAt(std::uint64_t offset, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::pwrite(_fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw Poco::WriteFileException(withReason(_path));
        done += static_cast<std::size_t>(count);
    }
}

std::size_t DataFile::readAt(std::uint64_t offset, char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::pread(_fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw Poco::ReadFileException(withReason(_path));
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

void DataFile::truncate(std::uint64_t length)
{
    if (::ftruncate(_fd, static_cast<off_t>(length)) != 0)
        throw Poco::WriteFileException(withReason(_path));
}

void DataFile::close() noexcept
{
    if (_fd < 0)
        return;
    ::close(_fd);
    _fd = -1;
}

} // namespace kembo::engine
