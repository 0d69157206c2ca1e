#pragma once

#include <string>

namespace kembo::client {

/// Why a video could not be fetched, in a person's words, for the player
/// panel's status line: "无法获取视频：服务器拒绝访问 (403)". It reads the
/// engine's error text of the job (GetInfo) and the player's own error text
/// and names what they say: an HTTP status (by number or by its standard
/// reason phrase), a refused or silent connection, an unknown host. The
/// engine's text wins when both name something; text that names nothing
/// known gives the general sentence, never the raw text (it may come from the
/// server).
/// Plain functions; any thread; nothing throws.
class PlayFailure
{
public:
    static constexpr const char* Prefix = "无法获取视频：";
    static constexpr const char* Unknown = "无法获取视频：请检查网络后重试";

    static std::string describe(const std::string& engineError, const std::string& playerError);
};

} // namespace kembo::client
