#pragma once

#include <string>
#include <sys/types.h>

namespace kembo::engine {

/// A job's state file, rewritten after every stored chunk. The handle stays
/// open between saves so that a save costs one positioned write (plus a
/// truncate when the line got shorter) instead of open/replace/close; after
/// every save the file holds exactly the line and a line feed.
///
/// Not thread-safe: the job serialises saves under its job lock.
class StateFile
{
public:
    explicit StateFile(std::string path);
    ~StateFile();

    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    /// Writes `line` + "\n" as the whole content, opening (and creating) the
    /// file when needed. Throws Poco::CreateFileException or
    /// Poco::WriteFileException (both Poco::FileException) naming the path.
    void save(const std::string& line);

    /// Closes the handle (the next save reopens it). Never throws.
    void close() noexcept;

    /// Closes the handle and deletes the file: the job has nothing stored
    /// that a later run could take up. Throws Poco::FileException naming the
    /// path when the file exists and cannot be deleted.
    void discard();

    const std::string& path() const { return _path; }

    /// The first line of a file (without its line feed); empty when the file
    /// is missing or empty.
    static std::string readFirstLine(const std::string& path);

private:
    std::string _path;
    int _fd = -1;
    off_t _knownSize = -1; ///< size of the file after the last save through _fd; -1 unknown
};

} // namespace kembo::engine
