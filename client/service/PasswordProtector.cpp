#include "service/PasswordProtector.h"

#include "service/AtomicFile.h"
#include "service/UserConfigFolder.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kembo::client {

namespace {

constexpr std::size_t KeySize = 32;
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;

using Key = std::array<unsigned char, KeySize>;

struct CipherDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

bool readKey(const std::string& path, Key& key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(KeySize)
        && ::read(fd, key.data(), KeySize) == static_cast<ssize_t>(KeySize);
    ::close(fd);
    return sound;
}

// Made with O_EXCL, so of two processes creating it at once one wins and the
// other reads the winner's key.
bool createKey(const std::string& path, Key& key)
{
    if (RAND_bytes(key.data(), KeySize) != 1)
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST && readKey(path, key);
    const bool written = ::write(fd, key.data(), KeySize) == static_cast<ssize_t>(KeySize)
        && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        ::unlink(path.c_str());
    return written;
}

bool loadKey(bool create, Key& key)
{
    const std::string path = PasswordProtector::keyPath();
    if (path.empty())
        return false;
    if (readKey(path, key))
        return true;
    return create && AtomicFile::makeFolders(UserConfigFolder::kembo(), 0700) && createKey(path, key);
}

std::string base64Encode(const std::vector<unsigned char>& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<std::vector<unsigned char>> base64Decode(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    const std::size_t padding = (text.end()[-1] == '=') + (text.end()[-2] == '=');
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

} // namespace

std::string PasswordProtector::keyPath()
{
    const std::string folder = UserConfigFolder::kembo();
    return folder.empty() ? folder : folder + "userinfo.key";
}

std::optional<std::string> PasswordProtector::protect(const std::string& password,
                                                      const std::string& account)
{
    Key key{};
    if (!loadKey(true, key))
        return std::nullopt;
    std::vector<unsigned char> sealed(NonceSize + password.size() + TagSize);
    if (RAND_bytes(sealed.data(), NonceSize) != 1)
        return std::nullopt;
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    unsigned char* body = sealed.data() + NonceSize;
    const bool ok = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1
        && EVP_EncryptUpdate(context.get(), nullptr, &length,
                             reinterpret_cast<const unsigned char*>(account.data()),
                             static_cast<int>(account.size())) == 1
        && EVP_EncryptUpdate(context.get(), body, &length,
                             reinterpret_cast<const unsigned char*>(password.data()),
                             static_cast<int>(password.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), body + length, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagSize,
                               body + password.size()) == 1;
    if (!ok)
        return std::nullopt;
    return std::string(Prefix) + base64Encode(sealed);
}

std::optional<std::string> PasswordProtector::unprotect(const std::string& text,
                                                        const std::string& account)
{
    const std::string prefix = Prefix;
    if (text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    auto sealed = base64Decode(text.substr(prefix.size()));
    Key key{};
    if (!sealed || sealed->size() < NonceSize + TagSize || !loadKey(false, key))
        return std::nullopt;
    const std::size_t size = sealed->size() - NonceSize - TagSize;
    unsigned char* body = sealed->data() + NonceSize;
    std::string password(size, '\0');
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    const bool ok = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed->data()) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length,
                             reinterpret_cast<const unsigned char*>(account.data()),
                             static_cast<int>(account.size())) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(password.data()), &length,
                             body, static_cast<int>(size)) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagSize, body + size) == 1
        && EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(password.data()) + length,
                               &finalLength) == 1;
    if (!ok)
        return std::nullopt;
    return password;
}

} // namespace kembo::client
