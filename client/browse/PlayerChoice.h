#pragma once

#include <string>

namespace kembo::client {

/// Which of the panel's players takes an address: the first rule that
/// matches the lower-cased address wins. Plain text rules, no display.
class PlayerChoice
{
public:
    enum class Route
    {
        FlashVideo, ///< ".flv" / ".mp4": the Flash video movie
        FlashMovie, ///< a ".swf" movie (not of type "[flash]")
        RealPlayer, ///< ".rm" / ".rmvb" while the RealPlayer exists
        MediaAudio, ///< ".wma" / ".mp3": the media player without picture
        MediaVideo  ///< everything else: the media player
    };

    /// The panel's player kinds (its `playerKind`).
    enum Kind
    {
        NoPlayer = 0,
        MediaPlayerKind = 1,
        RealPlayerKind = 2,
        FlashKind = 3
    };

    static Route choose(const std::string& urlToPlay, const std::string& typeText, bool realPlayerAvailable);
    static Kind kindOf(Route route);
    static std::string lowerCase(std::string text);
};

} // namespace kembo::client
