#include "service/AccountFile.h"

#include "codec/Codec.h"
#include "service/AtomicFile.h"
#include "service/PasswordProtector.h"

#include <cstring>

namespace kembo::client {

namespace {

constexpr std::size_t PasswordSize = AccountFile::FileSize - AccountFile::AccountSize;

std::string field(const std::string& bytes, std::size_t offset, std::size_t size)
{
    const char* start = bytes.data() + offset;
    return std::string(start, strnlen(start, size));
}

// The account in the codec, cut before the 256th byte at a character boundary.
std::string accountBytes(const std::string& account)
{
    const auto& codec = platform::Codec::ansi();
    std::string text = account;
    std::string bytes = codec.fromUtf8(text);
    while (bytes.size() >= AccountFile::AccountSize) {
        std::size_t end = text.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        bytes = codec.fromUtf8(text);
    }
    return bytes;
}

} // namespace

std::string AccountFile::path(const std::string& programFolder)
{
    return programFolder + "userinfo.dat";
}

AccountFile::Record AccountFile::read(const std::string& programFolder)
{
    Record record;
    std::string bytes;
    if (!AtomicFile::read(path(programFolder), bytes) || bytes.size() < FileSize)
        return record;
    const std::string account = field(bytes, 0, AccountSize);
    const std::string password = field(bytes, AccountSize, PasswordSize);
    const auto& codec = platform::Codec::ansi();
    record.account = codec.toUtf8(account);
    if (auto opened = PasswordProtector::unprotect(password, account)) {
        record.password = *opened;
    } else {
        record.password = codec.toUtf8(password);
        record.clearText = !password.empty();
    }
    return record;
}

bool AccountFile::write(const std::string& programFolder, const std::string& account,
                        const std::string& password)
{
    const std::string accountField = accountBytes(account);
    const std::string passwordField =
        PasswordProtector::protect(password, accountField).value_or(std::string());
    if (passwordField.size() >= PasswordSize)
        return false;
    std::string bytes(FileSize, '\0');
    std::memcpy(bytes.data(), accountField.data(), accountField.size());
    std::memcpy(bytes.data() + AccountSize, passwordField.data(), passwordField.size());
    return AtomicFile::write(path(programFolder), bytes, 0600);
}

} // namespace kembo::client
