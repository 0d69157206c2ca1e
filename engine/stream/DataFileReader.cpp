#include "stream/DataFileReader.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::engine {

namespace {

struct stat statusOf(int fd, const std::string& path)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw Poco::ReadFileException(path, std::strerror(errno));
    return status;
}

} // namespace

DataFileReader::DataFileReader(const std::string& path, bool create)
    : _path(path)
{
    // O_NONBLOCK keeps a FIFO from stalling the worker; it has no effect on
    // regular files.
    int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (create)
        flags |= O_CREAT;
    _fd = ::open(path.c_str(), flags, 0644);
    if (_fd >= 0)
        return;
    if (errno == ENOENT)
        throw Poco::FileNotFoundException(path);
    throw Poco::OpenFileException(path, std::strerror(errno));
}

DataFileReader::~DataFileReader()
{
    ::close(_fd);
}

bool DataFileReader::isRegular() const
{
    return S_ISREG(statusOf(_fd, _path).st_mode);
}

std::uint64_t DataFileReader::size() const
{
    return static_cast<std::uint64_t>(statusOf(_fd, _path).st_size);
}

std::size_t DataFileReader::read(std::uint64_t offset, char* buffer, std::size_t count)
{
    for (;;)
    {
        const ssize_t got = ::pread(_fd, buffer, count, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw Poco::ReadFileException(_path, std::strerror(errno));
    }
}

} // namespace kembo::engine
