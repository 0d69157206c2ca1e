#pragma once

#include "Idownload.h"
#include "com/ComPtr.h"

#include <string>

namespace kembo::tools {

/// Creates the engine object the way the options say, on the calling thread
/// (which must have entered an apartment):
/// - `module` given: that module file is loaded;
/// - otherwise the class is looked up in the registry, as the client does.
/// With `home` the module is made to appear in that folder, as a link named
/// "libkemboplus.so" loaded from there, because the engine keeps its settings
/// and data beside its module; the folder is created when missing. Without
/// `home` the module's own folder is the program folder.
///
/// The object must answer Echo(100) with 100. Not thread-safe.
class EngineLoader
{
public:
    /// The engine, or an empty pointer with `error` set.
    static com::ComPtr<shared::Idownload> load(const std::string& home, const std::string& module, std::string& error);

private:
    /// The module registered for the class; empty when there is none.
    static std::string registeredModule();

    /// Puts a link to `module` into `home`; its path, or empty with `error`.
    static std::string linkInto(const std::string& home, const std::string& module, std::string& error);
};

} // namespace kembo::tools
