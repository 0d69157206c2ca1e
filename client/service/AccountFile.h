#pragma once

#include <string>

namespace kembo::client {

/// "userinfo.dat" in the program folder: the credentials of the last
/// successful login, exactly 51200 bytes, written and read whole.
///
/// | offset | size | content |
/// |---|---|---|
/// | 0 | 256 | account text in the codec, NUL-terminated (at most 255 bytes) |
/// | 256 | 50944 | the password, protected (PasswordProtector), NUL-terminated, rest zero |
///
/// A password field that does not unprotect is taken as clear text in the
/// codec (files of earlier versions); `clearText` tells the caller to write
/// the record again, protected. The password is never written in the clear:
/// when it cannot be protected the field is left empty.
///
/// Any thread may call; the file is replaced atomically and is readable by
/// its owner only. Nothing throws.
class AccountFile
{
public:
    static constexpr std::size_t FileSize = 51200;
    static constexpr std::size_t AccountSize = 256;

    struct Record
    {
        std::string account;
        std::string password;
        bool clearText = false;
    };

    static std::string path(const std::string& programFolder);

    /// The stored record; empty when the file is missing or shorter than
    /// 51200 bytes.
    static Record read(const std::string& programFolder);

    /// False when the file cannot be written.
    static bool write(const std::string& programFolder, const std::string& account,
                      const std::string& password);
};

} // namespace kembo::client
