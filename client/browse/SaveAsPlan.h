#pragma once

#include "browse/EngineCalls.h"

#include <string>

namespace kembo::client {

/// Save-as of a finished video: whether it may be saved, the name proposed
/// and the copy that never replaces an existing file. No display.
class SaveAsPlan
{
public:
    static constexpr const char* NotFinishedText = "该视频没有下载完， 无法保存！";

    enum class Verdict
    {
        Ready,       ///< propose `proposedName`, copy `dataPath`
        NotFinished, ///< say NotFinishedText
        NoExtension  ///< the local URL has no usable extension: nothing at all
    };

    /// Asks the engine about the video's job.
    SaveAsPlan(const EngineCalls& engine, const std::string& mediaUrl);

    Verdict verdict() const { return m_verdict; }
    const std::string& extension() const { return m_extension; }
    const std::string& dataPath() const { return m_dataPath; }

    /// `documentsFolder` (a '/' is added when it lacks one) + title + extension.
    std::string proposedName(const std::string& documentsFolder, const std::string& title) const;

    /// Copies `from` to `to` unless `to` exists; whether the copy was made.
    static bool copyWithoutOverwrite(const std::string& from, const std::string& to);

private:
    Verdict m_verdict = Verdict::NotFinished;
    std::string m_extension;
    std::string m_dataPath;
};

} // namespace kembo::client
