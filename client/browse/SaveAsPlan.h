#pragma once

#include "browse/EngineCalls.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kembo::client {

/// Save-as of a finished video: whether it may be saved, the name proposed
/// and the copy that never replaces an existing file. No display.
class SaveAsPlan
{
public:
    static constexpr const char* NotFinishedText = "该视频没有下载完， 无法保存！";
    static constexpr const char* UntitledName = "未命名";
    static constexpr std::uint64_t ChunkBytes = 1 << 20;

    enum class Verdict
    {
        Ready,       ///< propose `proposedName`, copy `dataPath`
        NotFinished, ///< say NotFinishedText
        NoExtension  ///< the local URL has no usable extension: nothing at all
    };

    /// Told the bytes copied so far and the whole size after every chunk;
    /// false stops the copy.
    using Progress = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

    /// Asks the engine about the video's job.
    SaveAsPlan(const EngineCalls& engine, const std::string& mediaUrl);

    Verdict verdict() const { return m_verdict; }
    const std::string& extension() const { return m_extension; }
    const std::string& dataPath() const { return m_dataPath; }

    /// `documentsFolder` (a '/' is added when it lacks one) + the title as a
    /// file name + extension. The title comes from the portal: a "/" in it
    /// would choose another folder and a leading "." would hide the file, so
    /// it becomes one name of at most 200 bytes (whole characters), without
    /// "/", control characters or leading dots and blanks; UntitledName when
    /// nothing is left.
    std::string proposedName(const std::string& documentsFolder, const std::string& title) const;
    static std::string fileNameOf(const std::string& title);

    /// Copies `from` to `to` unless `to` exists: into a hidden temporary
    /// file beside `to`, flushed, then given the name `to` only when whole
    /// and only while no file has that name. Whether the copy was made; on
    /// failure `error` (when given) says why in the system's words and no
    /// temporary file is left. Blocks: meant for a worker thread.
    static bool copyWithoutOverwrite(const std::string& from, const std::string& to, const Progress& progress = {},
                                     std::string* error = nullptr);

private:
    Verdict m_verdict = Verdict::NotFinished;
    std::string m_extension;
    std::string m_dataPath;
};

} // namespace kembo::client
