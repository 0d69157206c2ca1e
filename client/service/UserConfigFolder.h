#pragma once

#include <string>

namespace kembo::client {

/// The user's configuration folders of the XDG base directory rules:
/// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config. Read on
/// every call (nothing cached), so any thread may call. Nothing throws.
class UserConfigFolder
{
public:
    /// The configuration home, ending with '/'; empty when neither variable
    /// gives one.
    static std::string home();

    /// home() + "kembo/": the application profile and the key file.
    static std::string kembo();
};

} // namespace kembo::client
