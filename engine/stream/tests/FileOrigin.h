#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kembo::engine::test {

/// A small HTTP origin on 127.0.0.1 (port chosen by the system) that serves
/// one fixed body at every path, with "Range: bytes=S-[E]" answered 206, and
/// sends at most `bytesPerSecond` per response (0: unlimited). Used where a
/// test needs real file bytes (a media file) rather than a pattern.
///
/// Threads: serves on its own threads from construction; the destructor
/// aborts open responses and never throws.
class FileOrigin
{
public:
    FileOrigin(std::string body, std::uint64_t bytesPerSecond);
    ~FileOrigin();

    FileOrigin(const FileOrigin&) = delete;
    FileOrigin& operator=(const FileOrigin&) = delete;

    /// "http://127.0.0.1:" + port + path.
    std::string url(const std::string& path) const;

    struct State;

private:
    std::shared_ptr<State> _state;
    struct Server;
    std::unique_ptr<Server> _server;
};

} // namespace kembo::engine::test
