#include "browse/PlayerChoice.h"

#include <algorithm>
#include <cctype>

namespace kembo::client {

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string PlayerChoice::lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

PlayerChoice::Route PlayerChoice::choose(const std::string& urlToPlay, const std::string& typeText,
                                         bool realPlayerAvailable)
{
    const std::string url = lowerCase(urlToPlay);
    if (endsWith(url, ".flv") || endsWith(url, ".mp4"))
        return Route::FlashVideo;
    const std::string::size_type swf = url.find(".swf");
    if (swf != std::string::npos && swf > 0 && lowerCase(typeText) != "[flash]")
        return Route::FlashMovie;
    if (realPlayerAvailable && (endsWith(url, ".rm") || endsWith(url, ".rmvb")))
        return Route::RealPlayer;
    if (endsWith(url, ".wma") || endsWith(url, ".mp3"))
        return Route::MediaAudio;
    return Route::MediaVideo;
}

PlayerChoice::Kind PlayerChoice::kindOf(Route route)
{
    switch (route)
    {
    case Route::FlashVideo:
    case Route::FlashMovie:
        return FlashKind;
    case Route::RealPlayer:
        return RealPlayerKind;
    case Route::MediaAudio:
    case Route::MediaVideo:
        break;
    }
    return MediaPlayerKind;
}

} // namespace kembo::client
