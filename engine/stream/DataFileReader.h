#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kembo::engine {

/// A read-only handle on a file of the data folder that another thread may be
/// writing at the same time; reads go by absolute offset, so a file that grows
/// between reads needs no re-opening.
///
/// Opening refuses symbolic links and never blocks on special files. Throws
/// Poco::FileNotFoundException when the file is missing, Poco::OpenFileException
/// when it cannot be opened, Poco::ReadFileException when a read fails. Used
/// by one thread at a time; the destructor closes the handle.
class DataFileReader
{
public:
    /// With `create`, a missing file is created empty (a job may not have
    /// written its data file yet).
    DataFileReader(const std::string& path, bool create);
    ~DataFileReader();

    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    bool isRegular() const;
    std::uint64_t size() const;

    /// Up to `count` bytes from `offset`; 0 at the end of the file.
    std::size_t read(std::uint64_t offset, char* buffer, std::size_t count);

private:
    std::string _path;
    int _fd = -1;
};

} // namespace kembo::engine
