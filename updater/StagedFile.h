#pragma once

#include <string>

namespace kembo::updater {

/// A file written under a temporary hidden name in its target folder and put
/// under its real name only once it is complete and checked, so that a failed
/// or interrupted download never leaves a partial or unchecked file under the
/// real name, and the old file stays as it was until the new one replaces it.
/// A process killed before `commit` leaves the hidden file behind; its name
/// starts with `Prefix` so that the next run can find and remove it.
///
/// Owns the temporary file: the destructor closes it and removes it unless it
/// was committed. Works relative to an open folder, which must stay open for
/// the object's life. Not copyable; nothing throws except std::bad_alloc.
class StagedFile
{
public:
    static constexpr const char* Prefix = ".renewo-";

    /// Creates an empty temporary file in the open folder `folder`; `label`
    /// names the folder in messages.
    StagedFile(int folder, const std::string& label);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    /// False when the temporary file could not be created.
    bool ok() const { return m_fd >= 0; }

    /// The open descriptor to write the content to, read-write.
    int fd() const { return m_fd; }

    /// Flushes the content to disk, gives it its final mode (executable when
    /// it starts as an ELF program or a "#!" script, so that a downloaded
    /// program can be run) and renames it over `name` in the folder (a link
    /// of that name is replaced, not followed). False on failure.
    bool commit(const std::string& name);

    /// The reason of the last failure.
    const std::string& problem() const { return m_problem; }

private:
    void fail(const std::string& what);

    int m_folder;
    std::string m_label;
    std::string m_name;
    int m_fd = -1;
    bool m_committed = false;
    std::string m_problem;
};

} // namespace kembo::updater
