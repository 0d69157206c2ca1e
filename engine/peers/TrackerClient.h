#pragma once

#include <string>

namespace kembo::engine {

/// One HTTP/1.1 GET of a tracker address, with the tracker's time-out of one
/// second for connecting, sending and each receive. The status is not looked
/// at. The body is read up to 64 KiB (a tracker's answers are a few lines; a
/// rogue one must not fill memory).
///
/// Threads: any. Throws Poco exceptions (resolution, connection, time-out,
/// a malformed address).
class TrackerClient
{
public:
    static constexpr std::size_t MaxBody = 64 * 1024;

    static std::string get(const std::string& url);
};

} // namespace kembo::engine
