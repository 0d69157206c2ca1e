#pragma once

#include <string>

namespace kembo::client {

/// The player panel's actions that page commands ask for. The player panel
/// implements them; until it exists the main window answers with nothing.
class PlayerPanelActions
{
public:
    virtual ~PlayerPanelActions() = default;

    /// A video as a command URL names it.
    struct Video
    {
        std::string mediaUrl;
        std::string caption;
        std::string id;
        std::string type;
    };

    virtual void addToDownloadList(const Video& video) = 0;
    virtual void stopDownload(const std::string& mediaUrl) = 0;
    virtual void recommend(const Video& video) = 0;
    virtual void addToFavourites(const Video& video) = 0;
    /// Makes the video the panel's current one and runs its save-as.
    virtual void saveAs(const Video& video) = 0;
    virtual void forgetCompletion(const std::string& mediaUrl) = 0;
    virtual void forgetAllCompletions() = 0;
};

} // namespace kembo::client
