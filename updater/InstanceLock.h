#pragma once

#include <string>

namespace kembo::updater {

/// The single-instance guard of the updater: an exclusive, non-blocking
/// flock on the lock file "MORLEN_AUTO_UPDATE_{907365518204461389}.lock".
/// The kernel drops the lock when the process ends, however it ends.
///
/// The lock file lives in the user's runtime folder when there is one, so
/// that no other user can hold it, or plant something at its name, and so
/// stop this user's updates. Whatever is found at the name is opened without
/// blocking and without following a link, and only a regular file is used: a
/// FIFO or a device planted there cannot make the updater hang.
///
/// Owns the lock file's descriptor; releases the lock in the destructor. Not
/// copyable; no call throws.
class InstanceLock
{
public:
    static constexpr const char* Name = "MORLEN_AUTO_UPDATE_{907365518204461389}";

    /// The folder of the lock file: $RENEWO_LOCK_DIR when set (tests give
    /// each run a folder of its own), else $XDG_RUNTIME_DIR when set, else
    /// "/tmp".
    static std::string defaultFolder();

    /// Tries to take the lock in `folder` (ending with "/" or not).
    explicit InstanceLock(const std::string& folder = defaultFolder());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// True when this object holds the lock.
    bool held() const { return m_fd >= 0; }

    /// Why the lock is not held: empty when it is held, otherwise a text for
    /// the person who runs the program by hand.
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};

} // namespace kembo::updater
