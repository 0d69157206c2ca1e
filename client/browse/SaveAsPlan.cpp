#include "browse/SaveAsPlan.h"

#include "file/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kembo::client {

SaveAsPlan::SaveAsPlan(const EngineCalls& engine, const std::string& mediaUrl)
{
    const std::string local = engine.localUrl(mediaUrl);
    if (local.empty())
        return;
    const std::string::size_type dot = local.rfind('.');
    if (dot == std::string::npos || dot <= 1)
    {
        m_verdict = Verdict::NoExtension;
        return;
    }
    m_extension = local.substr(dot);
    const auto info = engine.info(mediaUrl);
    if (!info || info->status != "COMPLETE")
        return;
    m_dataPath = info->dataPath;
    m_verdict = Verdict::Ready;
}

std::string SaveAsPlan::proposedName(const std::string& documentsFolder, const std::string& title) const
{
    std::string folder = documentsFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + fileNameOf(title) + m_extension;
}

std::string SaveAsPlan::fileNameOf(const std::string& title)
{
    constexpr std::size_t MaxNameBytes = 200;
    std::string name;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        if (name.empty() && (c == '.' || c == ' '))
            continue;
        name += c == '/' ? '_' : c;
    }
    if (name.size() > MaxNameBytes) {
        std::size_t end = MaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name.empty() ? UntitledName : name;
}

namespace {

std::string systemError()
{
    return std::strerror(errno);
}

// Gives the complete temporary file its name, never over an existing file.
bool nameWithoutReplacing(const std::string& temp, const std::string& to)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a hard link cannot replace either.
    if (::link(temp.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(temp.c_str());
    return true;
}

bool copyBytes(int in, int out, std::uint64_t total, const SaveAsPlan::Progress& progress, std::string& error)
{
    std::vector<char> buffer(SaveAsPlan::ChunkBytes);
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = systemError();
            return false;
        }
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                error = systemError();
                return false;
            }
            done += put;
        }
        copied += static_cast<std::uint64_t>(got);
        if (progress && !progress(copied, std::max(copied, total))) {
            error = "cancelled";
            return false;
        }
    }
}

} // namespace

bool SaveAsPlan::copyWithoutOverwrite(const std::string& from, const std::string& to, const Progress& progress,
                                      std::string* error)
{
    std::string why;
    const auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0)
        return fail(std::strerror(EEXIST));
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(systemError());
    struct stat source {};
    ::fstat(in, &source);
    const auto slash = to.rfind('/');
    const std::string temp = to.substr(0, slash + 1) + "." + to.substr(slash + 1) + ".part-"
        + std::to_string(::getpid());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        why = systemError();
        ::close(in);
        return fail(why);
    }
    bool whole = copyBytes(in, out, static_cast<std::uint64_t>(source.st_size), progress, why);
    if (whole && ::fsync(out) != 0) {
        why = systemError();
        whole = false;
    }
    ::close(in);
    if (::close(out) != 0 && whole) {
        why = systemError();
        whole = false;
    }
    if (whole && !nameWithoutReplacing(temp, to)) {
        why = systemError();
        whole = false;
    }
    if (!whole) {
        ::unlink(temp.c_str());
        return fail(why);
    }
    platform::DurableFile::syncFolderOf(to);
    return true;
}

} // namespace kembo::client
