#pragma once

#include <string>

namespace kembo::client {

/// The application profile <configuration home>/kembo/Kembo.INI, which holds
/// the user's answer to the quit question: section "Tip", key "CloseAnyhow",
/// non-zero when the user asked not to be asked again before quitting.
///
/// Any thread may call. Nothing throws.
class ApplicationProfile
{
public:
    /// Full path of the profile; empty without a configuration home.
    static std::string path();

    /// The "CloseAnyhow" value; 0 when missing.
    static int closeAnyhow();

    /// Writes "CloseAnyhow"; false when the profile cannot be written.
    static bool setCloseAnyhow(int value);
};

} // namespace kembo::client
