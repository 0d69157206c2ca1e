#pragma once

#include <cstddef>

namespace kembo::updater {

/// A read-only mapping of the whole content of an open file, for code that
/// needs a file as one block of memory (Ed25519 verifies a message in one
/// piece) without copying it.
///
/// Owns the mapping, not the descriptor; unmaps in the destructor. An empty
/// file gives an empty view that is `ok`. Not copyable; nothing throws.
class FileView
{
public:
    explicit FileView(int fd);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    /// False when the file could not be mapped.
    bool ok() const { return m_ok; }
    const void* data() const;
    std::size_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

} // namespace kembo::updater
