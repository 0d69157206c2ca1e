#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kembo::engine {

/// One connection's handle to a job's data file: opened for reading and
/// writing, created when missing, never truncated. Chunks go straight to the
/// operating system with positioned writes, so several handles may write at
/// their own offsets while the stream server reads the same file. A write is
/// visible to readers at once; nothing forces it to disk.
///
/// Not thread-safe: one connection owns one handle. The destructor closes.
class DataFile
{
public:
    DataFile() = default;
    ~DataFile();

    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    /// Throws Poco::OpenFileException naming the path.
    void open(const std::string& path);

    /// Writes all `size` bytes at `offset`. Throws Poco::WriteFileException
    /// naming the path.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);

    /// Reads up to `size` bytes at `offset`; fewer only at the end of the
    /// file. Throws Poco::ReadFileException naming the path.
    std::size_t readAt(std::uint64_t offset, char* data, std::size_t size);

    /// Cuts the file to `length` bytes (or extends it with zeros). Throws
    /// Poco::WriteFileException naming the path.
    void truncate(std::uint64_t length);

    void close() noexcept;

private:
    std::string _path;
    int _fd = -1;
};

} // namespace kembo::engine
