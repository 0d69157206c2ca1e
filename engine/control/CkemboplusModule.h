#pragma once

#include <atomic>
#include <string>

namespace kembo::control {

/// The module object of libkemboplus.so: where the module was loaded from
/// (remembered when it is loaded) and its lock count (live objects and
/// server locks), which decides DllCanUnloadNow.
///
/// Threads: every member may be called from any thread.
class CkemboplusModule
{
public:
    static CkemboplusModule& instance();

    /// Remembers the module's path; run once when the module is loaded.
    /// False when the path cannot be told.
    bool initialise();
    bool initialised() const { return !_path.empty(); }

    /// Full path of the module file as it was loaded (a link stays a link).
    const std::string& path() const { return _path; }

    /// The folder of the module file, ending with '/': the program folder.
    std::string folder() const;

    void lock() { ++_locks; }
    void unlock() { --_locks; }
    long lockCount() const { return _locks; }

private:
    CkemboplusModule() = default;

    std::string _path;
    std::atomic<long> _locks{0};
};

} // namespace kembo::control
