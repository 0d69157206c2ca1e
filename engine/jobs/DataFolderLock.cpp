#include "jobs/DataFolderLock.h"

#include "EngineStart.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kembo::engine {

POCO_IMPLEMENT_EXCEPTION(DataFolderInUseException, Poco::RuntimeException, "Data folder in use")

DataFolderLock::DataFolderLock(const std::string& folder)
{
    const std::string path = folder + shared::EngineStart::LockFileName;
    // O_NOFOLLOW: a link planted under the name must not lock, or create,
    // a file elsewhere.
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (_fd < 0)
        throw Poco::OpenFileException(path, std::strerror(errno));
    int result = 0;
    do
        result = ::flock(_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return;
    const int error = errno;
    ::close(_fd);
    if (error == EWOULDBLOCK)
        throw DataFolderInUseException(shared::EngineStart::dataFolderInUseText(folder));
    throw Poco::OpenFileException(path, std::strerror(error));
}

DataFolderLock::~DataFolderLock()
{
    ::close(_fd);
}

} // namespace kembo::engine
