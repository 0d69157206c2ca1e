#include "DataFolderFiles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace kembo::shared {

namespace {

constexpr std::size_t DigestDigits = 32;
constexpr std::size_t MaxExtension = 5;
const std::string StateSuffix = ".log";

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool DataFolderFiles::isDataName(const std::string& name)
{
    if (name.size() <= DigestDigits || name.size() > DigestDigits + MaxExtension)
        return false;
    if (!std::all_of(name.begin(), name.begin() + DigestDigits, isLowerHex))
        return false;
    if (name[DigestDigits] != '.')
        return false;
    // The extension runs from the URL's last '.', so it never holds another
    // one; refusing it keeps a state file ("<name>.log") from being asked for
    // by the name of a job whose URL ends in '.'. Control bytes (a NUL cuts a
    // path short) and separators never come from a URL's extension either.
    return std::none_of(name.begin() + DigestDigits + 1, name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '.' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

bool DataFolderFiles::isOwnName(const std::string& name)
{
    return isDataName(name) || (endsWith(name, StateSuffix) && isDataName(name.substr(0, name.size() - StateSuffix.size())));
}

std::vector<DataFolderFiles::Entry> DataFolderFiles::list(const std::string& folder)
{
    std::vector<Entry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        return entries;
    while (const dirent* entry = ::readdir(directory.get()))
    {
        const std::string name = entry->d_name;
        if (!isOwnName(name))
            continue;
        // By lstat: a link named like a download is not one, wherever it points.
        struct stat status {};
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        entries.push_back({path, static_cast<std::uint64_t>(status.st_size), !isDataName(name)});
    }
    return entries;
}

} // namespace kembo::shared
