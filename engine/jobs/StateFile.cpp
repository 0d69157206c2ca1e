#include "jobs/StateFile.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace kembo::engine {

namespace {

std::string withReason(const std::string& path)
{
    return path + " (" + std::strerror(errno) + ")";
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

StateFile::StateFile(std::string path)
    : _path(std::move(path))
{
}

StateFile::~StateFile()
{
    close();
}

void StateFile::save(const std::string& line)
{
    if (_fd < 0)
    {
        _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (_fd < 0)
            throw Poco::CreateFileException(withReason(_path));
    }
    // Writing from offset 0 and truncating afterwards leaves the new line whole
    // before its first line feed at every moment, which is all a reader takes.
    // The truncate is skipped when the file cannot be longer than the new
    // content: a save comes after every stored chunk, and the line seldom shrinks.
    const std::string content = line + "\n";
    const off_t size = static_cast<off_t>(content.size());
    const bool mayBeLonger = _knownSize < 0 || _knownSize > size;
    _knownSize = -1; // unknown until this save has gone through
    if (!writeAll(_fd, content) || (mayBeLonger && ::ftruncate(_fd, size) != 0))
        throw Poco::WriteFileException(withReason(_path));
    _knownSize = size;
}

void StateFile::close() noexcept
{
    if (_fd < 0)
        return;
    ::close(_fd);
    _fd = -1;
    _knownSize = -1;
}

void StateFile::discard()
{
    close();
    if (::unlink(_path.c_str()) != 0 && errno != ENOENT)
        throw Poco::FileException("Cannot delete " + withReason(_path));
}

std::string StateFile::readFirstLine(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace kembo::engine
