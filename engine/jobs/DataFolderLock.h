#pragma once

#include <Poco/Exception.h>

#include <string>

namespace kembo::engine {

/// Thrown when another engine holds the data folder.
POCO_DECLARE_EXCEPTION(, DataFolderInUseException, Poco::RuntimeException)

/// The job manager's exclusive hold on its data folder: an flock(2) on the
/// file ".lock" in it (created when missing, never deleted: it is none of
/// the engine's data files), so that two engines, in this process or
/// another, never download into and delete from the same files. The system
/// lets go of it when the holder ends, however it ends.
///
/// The constructor throws DataFolderInUseException, whose message is
/// `inUseText(folder)`, when another holder has it, and
/// Poco::OpenFileException when the file cannot be opened. The destructor
/// lets go. Not copyable; one thread at a time.
class DataFolderLock
{
public:
    /// `folder` ends with '/'.
    explicit DataFolderLock(const std::string& folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    int _fd = -1;
};

} // namespace kembo::engine
