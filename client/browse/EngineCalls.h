#pragma once

#include "DownloadInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace kembo::shared {
class Idownload;
}

namespace kembo::client {

/// The engine calls of the player panel and its lists, in UTF-8 text: each
/// one call through the engine's interface, whose strings it allocates and
/// frees. A null engine (tests of windows without one) answers like an engine
/// that has no job. User-interface thread only, like the engine interface.
class EngineCalls
{
public:
    explicit EngineCalls(shared::Idownload* engine) : m_engine(engine) {}

    bool play(const std::string& mediaUrl) const;
    bool start(const std::string& mediaUrl) const;
    void stop(const std::string& mediaUrl) const;
    /// The local stream URL; empty when the engine has no job for the URL.
    std::string localUrl(const std::string& mediaUrl) const;
    /// The job's information; nothing when the engine has no job for it.
    std::optional<shared::DownloadInfo> info(const std::string& mediaUrl) const;
    /// The media URLs of every job.
    std::vector<std::string> list() const;

private:
    shared::Idownload* m_engine;
};

} // namespace kembo::client
