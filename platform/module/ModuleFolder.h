#pragma once

#include <string>

namespace kembo::platform {

/// Where the running code lives: every deliverable keeps its files relative to
/// its own folder (the engine: the folder of its shared module; a program: the
/// folder of its executable).
class ModuleFolder
{
public:
    /// Full path of the module (shared library or executable) that contains
    /// `address`; empty when it cannot be told.
    static std::string modulePathOf(const void* address);

    /// The folder of that module, ending with '/'; empty when unknown.
    static std::string folderOf(const void* address);

    /// Full path of the running executable.
    static std::string executablePath();

    /// The folder of the running executable, ending with '/'.
    static std::string executableFolder();

    /// The text up to and including the last '/', or empty when there is none.
    static std::string parentOf(const std::string& path);
};

} // namespace kembo::platform
